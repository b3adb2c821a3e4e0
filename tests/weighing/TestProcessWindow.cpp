// The weighing window end to end: real windows offscreen, the scale simulator on a real
// pseudo-terminal, the real frame exchange and real .DBF files read back from disk.
#include "WeighingFixture.h"
#include "WindowDriver.h"

#include "app/MsgBox.h"
#include "app/MyStrLib.h"
#include "data/ConnectionString.h"
#include "data/DbfFile.h"
#include "data/TableDefs.h"
#include "scale/ScaleCommands.h"
#include "tests/app/ScalesTestMain.h"
#include "weighing/StatusPanel.h"
#include "weighing/SystemBeep.h"
#include "weighing/fParamsChanged.h"
#include "weighing/fProcess.h"
#include "weighing/fUnitW.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>

namespace {

// Status text for an unanswered query. The silence rows and strayRepliesIgnored wait for exactly
// this string.
const QString kNoReply = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");
// Exact warning text expected when the product's tare exceeds the connected model's tare limit.
const QString kTareWarning = QStringLiteral("Заданная в товаре масса тары превышает предельную массу тары подключенных "
                                            "весов. Вместо массы тары будет загружен ноль.");
// Exact warning text expected when the scale reports changed parameters and editing is not
// allowed.
const QString kParamsLocked =
    QStringLiteral("Параметры взвешиваемого товара в весах были изменены! Вы не можете изменять параметры "
                   "взвешивания. Информация в весах будет восстановлена.");
// Lamp colours are compared exactly. Green is expected while weighing and red once a row has been
// written.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

QString dec(QString text)
{
    // Turns each '.' into the system decimal point, so expected numbers match the window's
    // locale-formatted text.
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

// The parameter load of the example product (code 000001, 12.345 g, 0.0005 g, 10, 20, 0.5 kg).
QByteArray examplePayload()
{
    // fromHex skips the space, which gives 18 bytes. tareCheck compares the last three of them
    // through mid(15).
    return QByteArray::fromHex("010000393000050000 0a0000140000881300");
}

// Runs the window with `script` inside its modal loop; the window is closed after the script
// unless the script closed it, so a failed check never leaves it open.
void runSession(TfrmProcess& w, bool testMode, int operType, const std::function<void()>& script)
{
    // The single shot fires once StartWeighing's modal loop is running. A window still open is
    // closed through btnExitClick, the same path as the Exit button.
    QTimer::singleShot(0, &w, [&w, script] {
        script();
        if (w.isVisible())
            w.btnExitClick();
    });
    // Blocks until the window closes, so everything in `script` happens inside the session.
    w.StartWeighing(testMode, operType);
}

bool waitPolling(WeighingRig& rig, int loads = 1)
{
    // The counters are cumulative for the rig, so a second session on the same rig passes loads =
    // 2.
    return QTest::qWaitFor([&] { return rig.sim.Model().Requests[2] >= loads && rig.sim.Model().Requests[4] >= 1; },
                           10000);
}

int requests(WeighingRig& rig, int code)
{
    // As the tests here read the simulator's counters: 1 counts model queries, 2 parameter loads,
    // 3 parameter queries and 4 result queries.
    return rig.sim.Model().Requests[code];
}

// Waits for that many more result queries to be answered.
bool waitPolls(WeighingRig& rig, int polls)
{
    // The target is relative to the current count, so only polls answered from now on are counted.
    const int target = requests(rig, 4) + polls;
    return QTest::qWaitFor([&] { return requests(rig, 4) >= target; }, 10000);
}

QStringList logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read as Latin-1, since the logs hold byte values written as decimal digits and spaces.
    QString text = QString::fromLatin1(file.readAll());
    // Drops the final line break so the split adds no empty entry for it. An empty last entry
    // therefore means an empty line was written.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    return text.split(QLatin1String("\r\n"));
}

bool hasRedPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Loose thresholds also accept anti-aliased red, not only pure 255,0,0.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}

// After the window closed: nothing of it runs on, and the link is given back.
void verifyNothingLeftRunning(TfrmProcess& w, WeighingRig& rig)
{
    QVERIFY(!w.isVisible());
    QVERIFY(!w.tmrQuery->isActive());
    QVERIFY(!w.tmrReconnect->isActive());
    QCOMPARE(rig.exchange->ExchangeMode(), 0);
    QVERIFY(!rig.exchange->comWeights().isOpen());
    QVERIFY(!rig.exchange->tmrComTimeOut().isActive());
    // Snapshots all five counters over one second. Any timer still polling would raise one of
    // them.
    const int before[5] = {requests(rig, 0), requests(rig, 1), requests(rig, 2), requests(rig, 3), requests(rig, 4)};
    QTest::qWait(1000);
    for (int code = 0; code < 5; ++code)
        QCOMPARE(requests(rig, code), before[code]);
}

} // namespace

class TestProcessWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelWaitUntilTheScaleAnswers();
    void errorReplyDuringModelWait();
    void tareCheck_data();
    void tareCheck();
    void exchangeLog();
    void finalResultsWrittenOnce_data();
    void finalResultsWrittenOnce();
    void negativeMass();
    void legacyJournalTakesFineMasses();
    void demonstrationModeWritesWeighings();
    void beeps_data();
    void beeps();
    void paramsChanged_data();
    void paramsChanged();
    void cancelRow();
    void testModeWritesNothing();
    void exitDuringModelWait_data();
    void exitDuringModelWait();
    void exitDuringReRead();
    void scaleVanishes_data();
    void scaleVanishes();
    void faultyReplies_data();
    void faultyReplies();
    void strayRepliesIgnored();
    void emptyCatalogue();
    void secondOpening();
    void anotherWriter();
    void pieceMassDuringWeighing();
    void failedWriteKeepsTheResult();

private:
    // Time of each recorded beep, in ms since init.
    QList<qint64> m_beeps;
    QElapsedTimer m_clock;
    // Box kinds that cleanup tolerates. A test that expects another kind appends it.
    QList<MsgBox::Kind> m_allowedBoxes;
};

void TestProcessWindow::init()
{
    MsgBox::takeRecords();
    m_allowedBoxes = {MsgBox::Warning, MsgBox::Confirmation};
    m_beeps.clear();
    m_clock.start();
    // Beeps go to this hook instead of the system, so the tests can count them and time them.
    setSystemBeepHook([this] { m_beeps << m_clock.elapsed(); });
}

void TestProcessWindow::cleanup()
{
    // The hook is removed so later beeps cannot reach the lambda holding `this`.
    setSystemBeepHook({});
    // Closes any modal left open and fails the test if a box of a kind outside m_allowedBoxes
    // appeared.
    const QString unexpected = closeModalsAndFindUnexpectedBox(m_allowedBoxes);
    if (!unexpected.isEmpty())
        QFAIL(qPrintable(unexpected));
}

void TestProcessWindow::modelWaitUntilTheScaleAnswers()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // The scale is silent from the start, so the window stays in its model wait.
    rig.sim.faults().Silent = true;
    TfrmProcess w(rig.context);

    QString statusInWait;
    int modelQueriesInWait = 0;
    int loadsInWait = -1;
    bool waitingInWait = false;
    // At 2.5 s, still in the wait: snapshot the status and counters, then let the scale answer so
    // the session can go on.
    QTimer::singleShot(2500, &w, [&] {
        statusInWait = w.statusLine();
        modelQueriesInWait = requests(rig, 1);
        loadsInWait = requests(rig, 2) + requests(rig, 4);
        waitingInWait = w.modelWait();
        rig.sim.faults().Silent = false;
    });
    runSession(w, false, 2, [&] { QVERIFY(waitPolling(rig)); });

    QCOMPARE(statusInWait, kNoReply);
    QVERIFY(waitingInWait);
    // Asked again after each unanswered query (300 ms each), from the first tick at 600 ms on.
    QVERIFY2(modelQueriesInWait >= 4, qPrintable(QString::number(modelQueriesInWait)));
    // No parameter load and no result query may come before the model reply.
    QCOMPARE(loadsInWait, 0);
    QCOMPARE(rig.sim.Model().LastParameterLoad, examplePayload());
    QVERIFY(MsgBox::records().isEmpty());
}

void TestProcessWindow::errorReplyDuringModelWait()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // The three model queries below show the effect: the next two replies are error 129 instead of
    // the model.
    QVERIFY(rig.sim.Execute(QStringLiteral("error 129 2")).isEmpty());
    TfrmProcess w(rig.context);
    QStringList statusAtModelQuery;
    // The status is read as each model query arrives, so it shows what the previous reply left.
    connect(&rig.sim, &ScaleSimulator::requestReceived, &w, [&](int code) {
        if (code == 1)
            statusAtModelQuery << w.statusLine();
    });
    runSession(w, false, 2, [&] { QVERIFY(waitPolling(rig)); });
    // The scale's error replies did not end the wait; the window asked again until it answered.
    QCOMPARE(statusAtModelQuery.size(), 3);
    QCOMPARE(statusAtModelQuery[1], QStringLiteral("Ошибка обмена: блок интерфейса не готов принять команду"));
    QCOMPARE(statusAtModelQuery[2], statusAtModelQuery[1]);
    // Exactly one load, sent after the real model reply.
    QCOMPARE(requests(rig, 2), 1);
}

void TestProcessWindow::tareCheck_data()
{
    QTest::addColumn<QVariant>("tare");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QByteArray>("tareSent");
    QTest::addColumn<QString>("status");
    // capacity and variant choose the simulated model. 0.6 kg exceeds the 0.5 kg limit, so a
    // warning appears and a zero tare is sent.
    QTest::newRow("0.6 kg on ЛР-3.2 (limit 0.5)")
        << QVariant(0.6) << 3 << 2 << true << QByteArray::fromHex("000000") << QString();
    // A tare exactly at the limit passes unchanged.
    QTest::newRow("at the limit") << QVariant(0.5) << 3 << 2 << false << QByteArray::fromHex("881300") << QString();
    QTest::newRow("below the limit") << QVariant(0.1) << 3 << 2 << false << QByteArray::fromHex("e80300") << QString();
    // An empty tare field sends zero without a warning.
    QTest::newRow("empty tare") << QVariant() << 3 << 2 << false << QByteArray::fromHex("000000") << QString();
    // Variant 0 is no known model, so the tare goes out unchecked and the status line says so.
    QTest::newRow("unknown model: reported, not checked")
        << QVariant(0.6) << 3 << 0 << false << QByteArray::fromHex("701700")
        << QStringLiteral("Модель весов ЛР-3.0 не найдена в списке известных моделей: масса тары не проверена.");
}

void TestProcessWindow::tareCheck()
{
    QFETCH(QVariant, tare);
    QFETCH(int, capacity);
    QFETCH(int, variant);
    QFETCH(bool, warning);
    QFETCH(QByteArray, tareSent);
    QFETCH(QString, status);

    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct(tare);
    rig.sim.Model().Capacity = capacity;
    rig.sim.Model().Variant = variant;
    TfrmProcess w(rig.context);
    QString statusAfterModel;
    // The status at the moment the load arrives, after the model reply has been handled.
    connect(&rig.sim, &ScaleSimulator::requestReceived, &w, [&](int code) {
        if (code == 2)
            statusAfterModel = w.statusLine();
    });
    QString statusWhilePolling;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        // Two more polls, so the status is read during ordinary polling.
        QVERIFY(waitPolls(rig, 2));
        statusWhilePolling = w.statusLine();
        if (status.isEmpty())
            return;
        // Longer than the status line is wide, the text wraps and the line grows to hold it whole.
        QFont bold = w.sbBottomPanel1->font();
        bold.setBold(true);
        // The panel draws bold text inset 5 px on the left and 1 px at the top. The text, wrapped
        // to that width, must fit within the panel's inner height.
        const QRect inner = w.sbBottomPanel1->contentsRect().adjusted(5, 1, 0, 0);
        const QFontMetrics metrics(bold);
        // The text must overflow one line, or the wrap check would prove nothing.
        QVERIFY(metrics.horizontalAdvance(status) > inner.width());
        const QRect needed = metrics.boundingRect(QRect(0, 0, inner.width(), 1000), Qt::TextWordWrap, status);
        QVERIFY2(needed.height() <= inner.height(),
                 qPrintable(QStringLiteral("%1 px needed, %2 px shown").arg(needed.height()).arg(inner.height())));
    });

    const QList<MsgBox::Record> boxes = MsgBox::records();
    QCOMPARE(boxes.size(), warning ? 1 : 0);
    if (warning) {
        QCOMPARE(boxes[0].kind, MsgBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Внимание"));
        QCOMPARE(boxes[0].text, kTareWarning);
        QCOMPARE(boxes[0].buttons, QStringList {QStringLiteral("OK")});
        // The window's product also carries the zeroed tare.
        QCOMPARE(w.product().Tare, QStringLiteral("0"));
    }
    // The last three bytes of the load hold the tare that the scale received.
    QCOMPARE(rig.sim.Model().LastParameterLoad.mid(15), tareSent);
    // The status stays empty for known models.
    QCOMPARE(statusAfterModel, status);
    // An unknown model stays reported while the weighing goes on.
    QCOMPARE(statusWhilePolling, status);
}

void TestProcessWindow::exchangeLog()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // Logging is switched on with the rig's prefix, which names the two files below.
    rig.exchange->setExchangeLog(true, rig.logPrefix());
    const QString in = rig.logPrefix() + QStringLiteral("_COMIn.log");
    const QString out = rig.logPrefix() + QStringLiteral("_COMOut.log");
    TfrmProcess w(rig.context);
    int linesBeforeExit = -1;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        QVERIFY(waitPolls(rig, 1));
        // Between two polls, with no reply pending: the drain itself then adds the line.
        QVERIFY(QTest::qWaitFor([&] { return !rig.exchange->tmrComTimeOut().isActive(); }, 5000));
        // The line count is taken while the exchange is idle, before the exit.
        linesBeforeExit = int(logLines(in).size());
        w.btnExitClick();
    });
    const QStringList inLines = logLines(in);
    // Exit adds exactly one line to the in log, and that line is empty.
    QCOMPARE(inLines.size(), linesBeforeExit + 1);
    QCOMPARE(inLines.last(), QString());
    // The parameter load of the example product, byte for byte with its checksum.
    QVERIFY(logLines(out).contains(QStringLiteral(" 065 016 018 002 001 000 000 057 048 000 005 000 000 010 000 000 "
                                                  "020 000 000 136 019 000 115")));
    // The out log starts with the session's first frame, five bytes long.
    QCOMPARE(logLines(out).first(), QStringLiteral(" 065 016 000 001 174"));
}

void TestProcessWindow::finalResultsWrittenOnce_data()
{
    // `existing` rows are already in the journal, and new rows must number on from them.
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("operType");
    QTest::newRow("empty journal, Приход") << 0 << 1;
    QTest::newRow("rows up to 57, Расход") << 57 << 2;
}

void TestProcessWindow::finalResultsWrittenOnce()
{
    QFETCH(int, existing);
    QFETCH(int, operType);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // Rows 1 to `existing` are written before the window opens.
    if (existing > 0)
        rig.addJournalRows(1, existing);
    TfrmProcess w(rig.context);

    // Each time the list shows rows, the newest of them must already be in the file.
    QList<QPair<int, bool>> shownOnDisk;
    // On each list refresh, checks whether the newest row (row 0) is already in the file. This
    // proves the file is written before the list shows the row.
    connect(w.qryProtocol, &QAbstractItemModel::modelReset, &w, [&] {
        if (w.qryProtocol->rowCount() == 0)
            return;
        const int id = w.qryProtocol->value(0, QStringLiteral("LOG_ID")).toInt();
        bool onDisk = false;
        for (const DiskRecord& r : rig.journalOnDisk())
            onDisk = onDisk || r.fields.value(QStringLiteral("LOG_ID")).toInt() == id;
        shownOnDisk << qMakePair(id, onDisk);
    });

    QString operationShown;
    int rowsAfterRepeats = -1;
    QColor lampBefore, lampAfterRow;
    QString massShown, countShown, pieceShown;
    runSession(w, false, operType, [&] {
        QVERIFY(waitPolling(rig));
        operationShown = w.valParams->item(2, 1)->text();
        lampBefore = w.lampColour();
        // 100 pieces of 12.345 g. The window shows 1.234, and WEIGHT_TOT is written as 1.234.
        rig.sim.Model().PlacePieces(100);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        lampAfterRow = w.lampColour();
        massShown = w.pnlIWeight->text();
        countShown = w.pnlIQuant->text();
        pieceShown = w.pnlIUWeight->text();
        // More final results without a new-weighing bit: nothing more is written.
        QVERIFY(waitPolls(rig, 3));
        rowsAfterRepeats = w.qryProtocol->rowCount();
        // The scale's next new weighing arms the latch: the final result is written again.
        rig.sim.Model().NewWeighing = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 2; }, 10000));
        QCOMPARE(w.dbgLog->currentIndex().row(), 0); // the newest row is the selected one
        // Two rows were written as existing+1 and existing+2, so the next id is existing+3.
        QCOMPARE(w.nextLogId(), existing + 3);
    });

    QCOMPARE(operationShown, operType == 1 ? QStringLiteral("Приход") : QStringLiteral("Расход"));
    QCOMPARE(lampBefore, kGreen);
    QCOMPARE(lampAfterRow, kRed);
    QCOMPARE(massShown, dec("1.234"));
    QCOMPARE(countShown, QStringLiteral("100"));
    QCOMPARE(pieceShown, dec("12.345"));
    // Repeated final results without the bit added no second row.
    QCOMPARE(rowsAfterRepeats, 1);
    QCOMPARE(shownOnDisk.size(), 2);
    // Both refreshes found their newest row already on disk.
    QCOMPARE(shownOnDisk[0], qMakePair(existing + 1, true));
    QCOMPARE(shownOnDisk[1], qMakePair(existing + 2, true));

    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), existing + 2);
    // Only the two new rows are checked; the first `existing` rows are the rig's own.
    for (int i = existing; i < existing + 2; ++i) {
        const QMap<QString, QString>& f = disk[i].fields;
        QCOMPARE(f.value(QStringLiteral("LOG_ID")).toInt(), i + 1);
        QCOMPARE(f.value(QStringLiteral("PROD_CODE")), QStringLiteral("000001"));
        QCOMPARE(f.value(QStringLiteral("OPER_DATE")), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(f.value(QStringLiteral("OPER_TIME")))
                    .hasMatch());
        // Numeric fields are compared as numbers, and the rest as the exact strings written.
        QCOMPARE(f.value(QStringLiteral("WEIGHT_TOT")).toDouble(), 1.234);
        QCOMPARE(f.value(QStringLiteral("WEIGHT_UR")), dec("12.345"));
        QCOMPARE(f.value(QStringLiteral("WEIGHT_US")), dec("12.345"));
        QCOMPARE(f.value(QStringLiteral("QUANT")), QStringLiteral("100"));
        QCOMPARE(f.value(QStringLiteral("WEIGHT_ACC")).toDouble(), 0.0005);
        QCOMPARE(f.value(QStringLiteral("OPER_TYPE")).toInt(), operType);
        QCOMPARE(f.value(QStringLiteral("IS_CANCEL")), QStringLiteral("0"));
    }
}

// The simulator's demonstration mode weighs by itself: with nobody typing commands, one whole
// weighing per period reaches the journal, each with the count that was on the pan.
void TestProcessWindow::demonstrationModeWritesWeighings()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    QList<qint64> settledCounts;
    // Samples the simulator every 20 ms. Each final result whose count differs from the last one
    // recorded counts as a new settled result.
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, &w, [&] {
        const ScaleModel& m = rig.sim.Model();
        if (m.Final && (settledCounts.isEmpty() || settledCounts.last() != m.Count))
            settledCounts << m.Count;
    });
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        // Starts the simulator's demonstration with a period argument of 2. An empty reply means
        // it was accepted.
        QCOMPARE(rig.sim.Execute(QStringLiteral("demo on 2")), QString());
        watch.start();
        // At least three rows must arrive within 20 s.
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() >= 3; }, 20000));
        QCOMPARE(rig.sim.Execute(QStringLiteral("demo off")), QString());
        watch.stop();
    });
    const QList<DiskRecord> rows = rig.journalOnDisk();
    QVERIFY2(rows.size() >= 3, qPrintable(QString::number(rows.size())));
    // Each row is one of the settled results, in the order they settled. A result that settled and
    // left again between two polls of a heavily loaded machine may be missing; none is invented
    // or written twice.
    int settled = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 quant = rows[i].fields.value(QStringLiteral("QUANT")).toLongLong();
        // The demonstration's counts fall in the range [10, 200).
        QVERIFY2(quant >= 10 && quant < 200, qPrintable(QString::number(quant)));
        // Subsequence match: each row's count must occur in settledCounts after the previous row's
        // match. This keeps the order and uses no settled result twice.
        while (settled < settledCounts.size() && settledCounts[settled] != quant)
            ++settled;
        QVERIFY2(settled < settledCounts.size(),
                 qPrintable(QStringLiteral("row %1: %2 never settled").arg(i).arg(quant)));
        ++settled;
    }
    // A period of 0 is rejected with a reply that starts with "error:".
    QCOMPARE(rig.sim.Execute(QStringLiteral("demo on 0")).left(6), QStringLiteral("error:"));
}

void TestProcessWindow::negativeMass()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    QString status;
    QColor lamp;
    int rowsAfterNegative = -1;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        // -5000 with 40 pieces shows as -0.500 and -40.
        rig.sim.Model().PlaceLoad(-5000, 40);
        rig.sim.Model().Final = true;
        // Waits for the negative-mass status, then for one more poll, so the status is read after
        // it has had a chance to change.
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine() == QStringLiteral("Отрицательная масса!"); }, 10000));
        QVERIFY(waitPolls(rig, 1));
        status = w.statusLine();
        lamp = w.lampColour();
        rowsAfterNegative = int(rig.journalOnDisk().size());
        QCOMPARE(w.pnlIWeight->text(), dec("-0.500"));
        QCOMPARE(w.pnlIQuant->text(), QStringLiteral("-40"));
        // The next final result with a positive mass is written.
        rig.sim.Model().PlaceLoad(10000, 81);
        // No new-weighing bit is set. The negative result did not use up the latch, so this result
        // is written.
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
    });
    QCOMPARE(status, QStringLiteral("Отрицательная масса!"));
    // The lamp stays green because no row was written for the negative mass.
    QCOMPARE(lamp, kGreen);
    QCOMPARE(rowsAfterNegative, 0);
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 1);
    QCOMPARE(disk[0].fields.value(QStringLiteral("WEIGHT_TOT")).toDouble(), 1.0);
    QCOMPARE(disk[0].fields.value(QStringLiteral("QUANT")), QStringLiteral("81"));
}

// A journal from an older installation keeps masses with three decimals (N(9,3)); a scale that
// counts tenths of a gram reports 0.4938 kg. Every result is written, rounded half away from zero
// to the field's decimals, and no error is shown.
void TestProcessWindow::legacyJournalTakesFineMasses()
{
    // Builds its own data folder with the older journal layout before the rig opens it.
    QTemporaryDir dir;
    const QString data = QDir(dir.path()).filePath(QStringLiteral("Data"));
    QVERIFY(QDir().mkpath(data));
    std::vector<DbfField> journal = TableDefs::protocolFields();
    // Only WEIGHT_TOT changes, to length 9 with 3 decimals.
    for (DbfField& f : journal) {
        if (f.name == "WEIGHT_TOT") {
            f.length = 9;
            f.decimals = 3;
        }
    }
    DbfFile::create(QDir(data).filePath(QStringLiteral("Products.DBF")), TableDefs::productsFields());
    DbfFile::create(QDir(data).filePath(QStringLiteral("Protocol.DBF")), journal);
    // The rig opens this prepared folder instead of its own.
    WeighingRig rig(data);
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        // Per the comments below, FineMass makes the simulator report tenths of a gram.
        rig.sim.Model().FineMass = true;
        rig.sim.Model().PlaceLoad(4938, 40); // 493.8 g
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        rig.sim.Model().PlaceLoad(4935, 40); // 493.5 g: half goes up
        // The bit arms the latch for the second write.
        rig.sim.Model().NewWeighing = true;
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 2; }, 10000));
    });
    QCOMPARE(MsgBox::records().size(), 0);
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 2);
    // 0.4938 kg rounds to 0.494, and 0.4935 kg, rounded half away from zero, also gives 0.494.
    QCOMPARE(disk[0].fields.value(QStringLiteral("WEIGHT_TOT")), QStringLiteral("0.494"));
    QCOMPARE(disk[1].fields.value(QStringLiteral("WEIGHT_TOT")), QStringLiteral("0.494"));
    QCOMPARE(disk[0].fields.value(QStringLiteral("QUANT")), QStringLiteral("40"));
}

void TestProcessWindow::beeps_data()
{
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<bool>("newBit");
    QTest::addColumn<int>("expected");
    // A written row gives two beeps, and the new-weighing bit adds one more.
    QTest::newRow("sound on: two beeps for a row") << true << false << 2;
    QTest::newRow("sound on: one more for the new-weighing bit") << true << true << 3;
    QTest::newRow("sound off: silence") << false << true << 0;
}

void TestProcessWindow::beeps()
{
    QFETCH(bool, soundOn);
    QFETCH(bool, newBit);
    QFETCH(int, expected);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    rig.settings.SoundOn = soundOn;
    TfrmProcess w(rig.context);
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().NewWeighing = newBit;
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        QVERIFY(waitPolls(rig, 2));
    });
    QCOMPARE(m_beeps.size(), expected);
    if (expected >= 2) {
        // The last two beeps are at least 200 ms apart, so they are heard as two.
        const qint64 gap = m_beeps[m_beeps.size() - 1] - m_beeps[m_beeps.size() - 2];
        QVERIFY2(gap >= 200, qPrintable(QString::number(gap)));
    }
}

void TestProcessWindow::paramsChanged_data()
{
    QTest::addColumn<bool>("editAllowed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reloaded");
    QTest::addColumn<QString>("rowPieceMass");

    // Rows that restore the parameters expect exactly the original load again.
    const QByteArray original = examplePayload();
    // 20.000 g with accuracy 0.001 g (10 units), levels and tare as loaded.
    const QByteArray changedTail = QByteArray::fromHex("204e000a00000a0000140000881300");
    // Editing is not allowed: a warning box appears and no dialog is shown.
    QTest::newRow("Edit weight off: warning, parameters restored") << false << 0 << "000001"
                                                                   << "Болт М6" << original << dec("12.345");
    QTest::newRow("Изменить (F4): taken over")
        << true << int(Qt::Key_F4) << "000001"
        << "Болт М6" << QByteArray::fromHex("010000") + changedTail << dec("20.000");
    // Новый keeps the changed parameters under code 000000 and the name Неизвестный товар.
    QTest::newRow("Новый (F2): a product not in the catalogue")
        << true << int(Qt::Key_F2) << "000000"
        << "Неизвестный товар" << QByteArray::fromHex("000000") + changedTail << dec("20.000");
    QTest::newRow("Отменить (Esc): parameters restored") << true << int(Qt::Key_Escape) << "000001"
                                                         << "Болт М6" << original << dec("12.345");
}

void TestProcessWindow::paramsChanged()
{
    QFETCH(bool, editAllowed);
    QFETCH(int, key);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QByteArray, reloaded);
    QFETCH(QString, rowPieceMass);

    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    rig.settings.EditWeightAllowed = editAllowed;
    TfrmProcess w(rig.context);
    QList<int> dialogResults;
    TfrmParamsChanged* dialog = nullptr;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        if (editAllowed) {
            // Installed before the report, so the dialog is handled as soon as it opens. The row's
            // key answers it and the dialog's result is recorded.
            whenModal<TfrmParamsChanged>([&](TfrmParamsChanged* d) {
                dialog = d;
                connect(d, &QDialog::finished, &w, [&](int r) { dialogResults << r; });
                pressKey(d, Qt::Key(key));
            });
        }
        // The scale reports its parameters as changed to 20 with accuracy 0.001.
        QVERIFY(rig.sim.Execute(QStringLiteral("params-changed 20 0.001")).isEmpty());
        // The second load is the window's answer to the report. 15 s are allowed, since a dialog
        // comes first.
        QVERIFY(QTest::qWaitFor([&] { return requests(rig, 2) >= 2; }, 15000));
        QVERIFY(waitPolls(rig, 1));
        // The weighing goes on with what the scale was given back.
        rig.sim.Model().PlacePieces(50);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        QCOMPARE(w.valParams->item(0, 1)->text(), code);
        QCOMPARE(w.valParams->item(1, 1)->text(), name);
    });

    const QList<MsgBox::Record> boxes = MsgBox::records();
    if (!editAllowed) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::Warning);
        QCOMPARE(boxes[0].text, kParamsLocked);
        // No dialog is shown when editing is off.
        QVERIFY(!dialog);
    } else {
        QVERIFY(boxes.isEmpty());
        QVERIFY(dialog);
        // The same key-to-result mapping as in the dialog's own test: F4 gives 1, F2 gives 6,
        // anything else 2.
        const int expected = key == Qt::Key_F4 ? 1 : key == Qt::Key_F2 ? 6 : 2;
        QCOMPARE(dialogResults, QList<int>({expected}));
    }
    // Only F4 and F2 read the parameters back from the scale; the other cases restore them from
    // the product.
    const bool reRead = key == Qt::Key_F4 || key == Qt::Key_F2;
    QCOMPARE(requests(rig, 3) > 0, reRead);
    QCOMPARE(rig.sim.Model().LastParameterLoad, reloaded);
    QCOMPARE(w.product().Code, code);
    QCOMPARE(w.product().Name, name);
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 1);
    QCOMPARE(disk[0].fields.value(QStringLiteral("PROD_CODE")), code);
    // The row carries the piece mass in effect, whether restored or taken over.
    QCOMPARE(disk[0].fields.value(QStringLiteral("WEIGHT_UR")), rowPieceMass);
}

void TestProcessWindow::cancelRow()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    // The LOG_IDs listed after each of the first three F8 presses.
    QList<int> listAfter[3];
    int boxesWithEmptyList = -1;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        rig.sim.Model().NewWeighing = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 2; }, 10000));
        const auto ids = [&] {
            QList<int> list;
            for (int r = 0; r < w.qryProtocol->rowCount(); ++r)
                list << w.qryProtocol->value(r, QStringLiteral("LOG_ID")).toInt();
            return list;
        };

        // The operator selects the older row and cancels it with F8.
        w.dbgLog->setCurrentIndex(w.dbgLog->model()->index(1, 0));
        // Row 1 is the older row, because the newest is row 0. No answer is queued and the cancel
        // goes ahead, so only id 2 is left.
        pressKey(&w, Qt::Key_F8);
        listAfter[0] = ids();
        // Answered "Отмена": nothing changes.
        MsgBox::queueAnswer(MsgBox::Cancel);
        pressKey(&w, Qt::Key_F8);
        listAfter[1] = ids();
        // A third F8, with no answer queued, cancels the remaining row.
        pressKey(&w, Qt::Key_F8);
        listAfter[2] = ids();
        // With the list empty F8 does nothing, not even ask.
        const int boxes = int(MsgBox::records().size());
        // A fourth F8 on the empty list. The box count is taken before and after it.
        pressKey(&w, Qt::Key_F8);
        boxesWithEmptyList = int(MsgBox::records().size()) - boxes;
    });
    QCOMPARE(listAfter[0], QList<int>({2}));
    QCOMPARE(listAfter[1], QList<int>({2}));
    QCOMPARE(listAfter[2], QList<int>());
    QCOMPARE(boxesWithEmptyList, 0);
    const QList<MsgBox::Record> boxes = MsgBox::records();
    // Three confirmations, one for each F8 on a non-empty list.
    QCOMPARE(boxes.size(), 3);
    for (const MsgBox::Record& r : boxes) {
        QCOMPARE(r.kind, MsgBox::Confirmation);
        QCOMPARE(r.text, QStringLiteral("Удалить результат взвешивания?"));
        QCOMPARE(r.buttons, QStringList({QStringLiteral("OK"), QStringLiteral("Отмена")}));
    }
    // Both rows stay in the table, marked cancelled.
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 2);
    for (const DiskRecord& r : disk) {
        // Cancelling sets IS_CANCEL and never deletes the record.
        QVERIFY(!r.deleted);
        QCOMPARE(r.fields.value(QStringLiteral("IS_CANCEL")), QStringLiteral("1"));
    }
}

void TestProcessWindow::testModeWritesNothing()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    rig.settings.SoundOn = true;
    TfrmProcess w(rig.context);
    QString caption, operation, code, name, mass;
    bool f6 = true, f8 = true;
    // Test mode, with operType 1.
    runSession(w, true, 1, [&] {
        // No model query or load comes in test mode, so the wait is only for a result query.
        QVERIFY(QTest::qWaitFor([&] { return requests(rig, 4) >= 1; }, 10000));
        caption = w.windowTitle();
        operation = w.valParams->item(2, 1)->text();
        code = w.valParams->item(0, 1)->text();
        name = w.valParams->item(1, 1)->text();
        f6 = w.btnGetUWeight->isEnabled();
        f8 = w.btnCancelWeight->isEnabled();
        // New-weighing bit and final result together, which outside test mode would write a row.
        rig.sim.Model().PlaceLoad(1234, 10);
        rig.sim.Model().NewWeighing = true;
        rig.sim.Model().Final = true;
        QVERIFY(waitPolls(rig, 3));
        mass = w.pnlIWeight->text();
        // A parameters-changed report is not answered in test mode.
        rig.sim.Model().ParamsChanged = true;
        QVERIFY(waitPolls(rig, 2));
        // F8 and F6 are disabled, so pressing them must show no box.
        pressKey(&w, Qt::Key_F8);
        pressKey(&w, Qt::Key_F6);
    });
    QCOMPARE(caption, QStringLiteral("Тест"));
    QCOMPARE(operation, QStringLiteral("Тест"));
    QCOMPARE(code, QString());
    QCOMPARE(name, QString());
    QVERIFY(!f6);
    QVERIFY(!f8);
    QCOMPARE(mass, dec("0.123"));
    // Test mode sends no model query, no parameter load and no parameter query.
    QCOMPARE(requests(rig, 1), 0);
    QCOMPARE(requests(rig, 2), 0);
    QCOMPARE(requests(rig, 3), 0);
    QVERIFY(rig.journalOnDisk().isEmpty());
    QVERIFY(MsgBox::records().isEmpty());
    QCOMPARE(m_beeps.size(), 1); // the new-weighing bit's single beep works in test mode too
}

void TestProcessWindow::exitDuringModelWait_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Выход button") << false;
    QTest::newRow("F10") << true;
}

void TestProcessWindow::exitDuringModelWait()
{
    QFETCH(bool, byKey);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    rig.sim.faults().Silent = true;
    TfrmProcess w(rig.context);
    bool waiting = false;
    // Fires once two model queries have gone unanswered, then exits by the row's route.
    when([&] { return requests(rig, 1) >= 2; },
         [&] {
             waiting = w.modelWait();
             if (byKey)
                 pressKey(&w, Qt::Key_F10);
             else
                 w.btnExit->click();
         });
    // Called directly, because `when` already performs the exit.
    w.StartWeighing(false, 2);
    QVERIFY(waiting);
    // The exit ended the wait before any load was sent.
    QCOMPARE(requests(rig, 2), 0);
    verifyNothingLeftRunning(w, rig);
}

void TestProcessWindow::exitDuringReRead()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    int reReadAtExit = -1;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        // When the changed-parameters dialog opens: silence the scale, arrange the exit for the
        // second unanswered parameter query, then press F4 to start the re-read.
        whenModal<TfrmParamsChanged>([&](TfrmParamsChanged* d) {
            rig.sim.faults().Silent = true; // the parameter query is never answered
            when([&] { return requests(rig, 3) >= 2; },
                 [&] {
                     // reRead() reads 1 while the re-read is pending.
                     reReadAtExit = w.reRead();
                     w.btnExit->click();
                 });
            pressKey(d, Qt::Key_F4);
        });
        QVERIFY(rig.sim.Execute(QStringLiteral("params-changed 20 0.001")).isEmpty());
        // Waits for the exit to close the window before the script returns into runSession.
        QVERIFY(QTest::qWaitFor([&] { return !w.isVisible(); }, 15000));
    });
    QCOMPARE(reReadAtExit, 1);
    QCOMPARE(requests(rig, 2), 1); // nothing loaded after the exit
    verifyNothingLeftRunning(w, rig);
}

void TestProcessWindow::scaleVanishes_data()
{
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("comes back: the weighing carries on") << true;
    QTest::newRow("stays away: Exit still works") << false;
}

void TestProcessWindow::scaleVanishes()
{
    QFETCH(bool, comesBack);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    QString statusWhileAway, statusLater;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        rig.sim.Vanish();
        // The device's name goes with it, as a USB adapter's does: a terminal that another program
        // opens meanwhile may get the old number, and must not be taken for the scale.
        QFile::remove(rig.portLink());
        // The status names the device that went away.
        QVERIFY(
            QTest::qWaitFor([&] { return w.statusLine().startsWith(QStringLiteral("Устройство COM-порта")); }, 5000));
        statusWhileAway = w.statusLine();
        QTest::qWait(1500); // several ticks try the port again meanwhile
        statusLater = w.statusLine();
        // Staying away: return, and runSession's Exit must still close the window.
        if (!comesBack)
            return;
        // Counts taken before the scale reappears, so the wait below needs new queries.
        const int models = requests(rig, 1);
        const int loads = requests(rig, 2);
        QVERIFY(rig.sim.Reappear());
        // The window opens the port again, asks for the model and loads the product again.
        QVERIFY(QTest::qWaitFor([&] { return requests(rig, 1) > models && requests(rig, 2) > loads; }, 10000));
        QCOMPARE(rig.sim.Model().LastParameterLoad, examplePayload());
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine().isEmpty(); }, 5000));
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
    });
    QVERIFY(statusWhileAway.endsWith(QStringLiteral("отключено. Проверьте подключение весов к компьютеру.")));
    // Retries while the device is away do not replace the message with an open failure.
    QCOMPARE(statusLater, statusWhileAway);
    // A row is written only when the scale came back.
    QCOMPARE(rig.journalOnDisk().size(), comesBack ? 1 : 0);
    verifyNothingLeftRunning(w, rig);
}

void TestProcessWindow::faultyReplies_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("recover");
    QTest::addColumn<QString>("status");
    QTest::newRow("silence") << "silent on"
                             << "silent off" << kNoReply;
    QTest::newRow("wrong checksum") << "bad-checksum" << QString() << "Ошибка контрольной суммы";
    QTest::newRow("wrong header") << "bad-header" << QString() << "Ошибка заголовка";
    QTest::newRow("cut to 4 bytes") << "truncate 4" << QString() << "Ошибка кол-ва данных 1";
    QTest::newRow("result too short") << "short 2" << QString() << "Ошибка кол-ва данных 2";
    QTest::newRow("error 1") << "error 1" << QString() << "Ошибка обмена: весы в нерабочем состоянии";
    QTest::newRow("error 2") << "error 2" << QString() << "Ошибка обмена: команда не существует";
    QTest::newRow("error 129") << "error 129" << QString() << "Ошибка обмена: блок интерфейса не готов принять команду";
    QTest::newRow("error 3") << "error 3" << QString() << "Ошибка обмена: неизвестная ошибка весов";
    QTest::newRow("unexpected code") << "wrong-code 200" << QString() << "Ошибка приема данных (ошибка кода команды)";
}

void TestProcessWindow::faultyReplies()
{
    QFETCH(QString, fault);
    QFETCH(QString, recover);
    QFETCH(QString, status);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    bool drawnRed = false;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        // The fault is injected only after polling has started.
        QVERIFY(rig.sim.Execute(fault).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine() == status; }, 5000));
        // The panel is grabbed while the error shows, and any strongly red pixel counts as the
        // error colour.
        drawnRed = hasRedPixel(w.sbBottomPanel1->grab().toImage());
        if (!recover.isEmpty())
            QVERIFY(rig.sim.Execute(recover).isEmpty());
        // The next good reply clears the line and the weighing carries on.
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine().isEmpty(); }, 5000));
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
    });
    QVERIFY(drawnRed);
    // Exactly one row: the fault produced no row of its own.
    QCOMPARE(rig.journalOnDisk().size(), 1);
}

void TestProcessWindow::strayRepliesIgnored()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    WeighingProduct before, after;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        before = w.product();
        rig.sim.faults().Silent = true;
        // Waits for the no-reply status, so the frames below arrive while the scale answers
        // nothing.
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine() == kNoReply; }, 5000));
        // A model reply of ЛР-3.3 (tare limit 0.15 kg, below the product's 0.5 kg) and a
        // parameter reply with another piece mass, both unasked for.
        rig.sim.SendRaw(ScaleModel::Frame(130, QByteArray::fromHex("030003")));
        // Gives the window 700 ms to read the frame and drop it.
        QTest::qWait(700);
        ScaleModel other;
        // A separate model instance builds a parameter payload with a different piece mass and
        // tare.
        other.PieceMassMg = 20000;
        other.TareUnits = 9000;
        rig.sim.SendRaw(ScaleModel::Frame(131, other.ParameterPayload()));
        QTest::qWait(700);
        after = w.product();
        rig.sim.faults().Silent = false;
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine().isEmpty(); }, 5000));
    });
    QVERIFY(MsgBox::records().isEmpty());
    // No box and an unchanged product: neither frame was applied. Had the model reply been taken,
    // the product's tare would have exceeded its limit and brought up the tare warning.
    QCOMPARE(after.Tare, before.Tare);
    QCOMPARE(after.PieceMassForScale, before.PieceMassForScale);
    // Still only the single load from the start.
    QCOMPARE(requests(rig, 2), 1);
}

void TestProcessWindow::emptyCatalogue()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    // No product is added, so the catalogue is empty.
    TfrmProcess w(rig.context);
    // Returns at once, without entering a session.
    w.StartWeighing(false, 2);
    QVERIFY(!w.isVisible());
    const QList<MsgBox::Record> boxes = MsgBox::records();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::Warning);
    QVERIFY(boxes[0].text.contains(QStringLiteral("нет товара")));
    // The port is never opened.
    QVERIFY(!rig.exchange->comWeights().isOpen());
    QTest::qWait(200);
    // No model or result query arrives within 200 ms.
    QCOMPARE(requests(rig, 1) + requests(rig, 4), 0);
}

void TestProcessWindow::secondOpening()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // The same window serves both sessions below.
    TfrmProcess w(rig.context);
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
    });
    QCOMPARE(w.pnlIUWeight->text(), dec("12.345"));

    // Another product, opened as incoming: the window starts afresh, before any reply.
    rig.addProduct(2, QStringLiteral("000002"), QStringLiteral("Гайка"), dec("3.000"), dec("3"), 0.5, {}, {}, {});
    // The second product is in the catalogue, and Unload empties the pan, so the new session
    // starts with nothing on it.
    rig.sim.Model().Unload();
    QString piece, mass, code, operation;
    QColor lamp;
    int rows = -1;
    // Read at once, before any reply, so these are the values the window sets up when it starts.
    runSession(w, false, 1, [&] {
        piece = w.pnlIUWeight->text();
        mass = w.pnlIWeight->text();
        code = w.valParams->item(0, 1)->text();
        operation = w.valParams->item(2, 1)->text();
        lamp = w.lampColour();
        rows = w.qryProtocol->rowCount();
        // Loads are cumulative, so the second session's first load makes two.
        QVERIFY(waitPolling(rig, 2));
        // The first session left one row in the journal, so the next id is 2.
        QCOMPARE(w.nextLogId(), 2);
    });
    // The new product's shown piece mass, not the old 12.345.
    QCOMPARE(piece, QStringLiteral("3"));
    QCOMPARE(mass, QString());
    QCOMPARE(code, QStringLiteral("000002"));
    QCOMPARE(operation, QStringLiteral("Приход"));
    QCOMPARE(lamp, kGreen);
    // The list does not carry over the first session's row.
    QCOMPARE(rows, 0);
    QCOMPARE(rig.sim.Model().LastParameterLoad.left(6), QByteArray::fromHex("020000b80b00"));
}

void TestProcessWindow::anotherWriter()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // Journal rows 1 to 5 exist, so the window expects id 6 next.
    rig.addJournalRows(1, 5);
    TfrmProcess w(rig.context);
    QList<int> listed;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        QCOMPARE(w.nextLogId(), 6);
        {
            // A second connection named otherProgram writes ids 6 and 7. It goes out of scope at
            // the end of the block, before the weighing.
            Database other(QStringLiteral("otherProgram"));
            other.setConnectionString(BuildConnectionString(rig.dataFolder()));
            other.open();
            for (int id : {6, 7})
                other.exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_TYPE, IS_CANCEL) "
                                          "values (:LOG_ID, '000077', 2, 0)"),
                           {{QStringLiteral("LOG_ID"), id}});
        }
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        // The window's row takes id 8: it numbers past the rows the other program wrote instead of
        // using the 6 it expected.
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        for (int r = 0; r < w.qryProtocol->rowCount(); ++r)
            listed << w.qryProtocol->value(r, QStringLiteral("LOG_ID")).toInt();
    });
    // The list shows only this session's row.
    QCOMPARE(listed, QList<int>({8}));
    QList<int> ids;
    for (const DiskRecord& r : rig.journalOnDisk())
        ids << r.fields.value(QStringLiteral("LOG_ID")).toInt();
    QCOMPARE(ids, QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
}

void TestProcessWindow::pieceMassDuringWeighing()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    TfrmUnitW unitW(rig.context);
    // Gives the window the piece-mass dialog in the second slot; the first slot stays null.
    w.setDialogs(nullptr, &unitW);
    QString shownInDialog;
    runSession(w, false, 1, [&] {
        QVERIFY(waitPolling(rig));
        // The scale now holds 20.5 g per piece with an accuracy of 0.0005 g.
        QVERIFY(rig.sim.Execute(QStringLiteral("product 1 20.5 0.0005 10 20 0.5")).isEmpty());
        // When the dialog opens, wait for its first value, record it and accept it with F2.
        whenModal<TfrmUnitW>([&](TfrmUnitW* d) {
            when([d] { return !d->edtUnitW->text().isEmpty(); },
                 [&, d] {
                     shownInDialog = d->edtUnitW->text();
                     pressKey(d, Qt::Key_F2);
                 });
        });
        const int loads = requests(rig, 2);
        // F6 opens the piece-mass dialog during the weighing.
        pressKey(&w, Qt::Key_F6);
        // The accepted mass goes to the scale as a new load.
        QVERIFY(QTest::qWaitFor([&] { return requests(rig, 2) > loads; }, 10000));
        // After the dialog gives the link back, the window has the port open again and exchange
        // mode back at 2.
        QVERIFY(rig.exchange->comWeights().isOpen());
        QCOMPARE(rig.exchange->ExchangeMode(), 2);
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
    });
    QCOMPARE(shownInDialog, dec("20.500"));
    // All three of the product's piece-mass fields take the scale's 20.5 g.
    QCOMPARE(w.product().PieceMassForScale, dec("20.500"));
    QCOMPARE(w.product().PieceMassShown, dec("20.500"));
    QCOMPARE(w.product().PieceMass, 20.5);
    QCOMPARE(rig.sim.Model().LastParameterLoad.mid(3, 3), QByteArray::fromHex("145000"));
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 1);
    QCOMPARE(disk[0].fields.value(QStringLiteral("WEIGHT_UR")), dec("20.500"));
    QCOMPARE(disk[0].fields.value(QStringLiteral("WEIGHT_US")), dec("20.500"));
}

void TestProcessWindow::failedWriteKeepsTheResult()
{
    // This test expects one error box, so cleanup must tolerate Error.
    m_allowedBoxes << MsgBox::Error;
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    // The journal cannot be written at first: the files open read-only.
    const QString readWrite = BuildConnectionString(rig.dataFolder());
    QString readOnly = readWrite;
    // Reopens the rig's database read-only by swapping the flag in its connection string.
    readOnly.replace(QStringLiteral("ReadOnly=False"), QStringLiteral("ReadOnly=True"));
    rig.db->close();
    rig.db->setConnectionString(readOnly);
    rig.db->open();
    TfrmProcess w(rig.context);
    QString status;
    QColor lamp;
    int errorBoxes = -1;
    runSession(w, false, 2, [&] {
        QVERIFY(waitPolling(rig));
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor(
            [&] { return w.statusLine().startsWith(QStringLiteral("Результат взвешивания не записан")); }, 10000));
        QVERIFY(waitPolls(rig, 3)); // it keeps trying, without a box each time
        status = w.statusLine();
        lamp = w.lampColour();
        // The box count after several failed attempts: still one.
        errorBoxes = int(MsgBox::records().size());
        // The files become writable again: the same final result is written.
        rig.db->close();
        rig.db->setConnectionString(readWrite);
        rig.db->open();
        // With the files writable again, the held result is written on a later attempt, with no
        // new weighing needed.
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
    });
    QVERIFY(!status.isEmpty());
    // The lamp stays green, since no row was written while the writes failed.
    QCOMPARE(lamp, kGreen);
    QCOMPARE(errorBoxes, 1);
    QCOMPARE(MsgBox::records()[0].kind, MsgBox::Error);
    // The single error box shows the same text as the status line.
    QCOMPARE(MsgBox::records()[0].text, status);
    QCOMPARE(rig.journalOnDisk().size(), 1);
}

SCALES_GUI_TEST_MAIN(TestProcessWindow)
#include "TestProcessWindow.moc"
