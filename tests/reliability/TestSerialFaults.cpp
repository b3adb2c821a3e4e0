// The serial fault matrix: every way a scale on a long cable or a USB adapter misbehaves, played
// by the scale simulator through a real pseudo-terminal against the real weighing window
// (offscreen). For each fault: the text the operator sees in the status line, Exit still closes
// the window while the fault lasts, and once the scale behaves again the weighing resumes and the
// next final result reaches the journal.
#include "WeighingFixture.h"
#include "WindowDriver.h"

#include "tests/app/ScalesTestMain.h"
#include "weighing/fProcess.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

namespace {

const QString kNoReply = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");
const QString kVanished = QStringLiteral("<vanished>"); // the device's own message, path included
const QString kAnyError = QStringLiteral("<error>"); // an error text, which one depends on the timing
// None as a rule: now and then a stray byte lands before a reply and that one poll gives an error.
const QString kMostlyNone = QStringLiteral("<mostly none>");

int requests(WeighingRig& rig, int code)
{
    return rig.sim.Model().Requests[code];
}

bool statusMatches(const QString& status, const QString& expected)
{
    if (expected == kVanished)
        return status.startsWith(QStringLiteral("Устройство COM-порта"))
               && status.endsWith(QStringLiteral("отключено. Проверьте подключение весов к компьютеру."));
    if (expected == kAnyError)
        return !status.isEmpty();
    return status == expected;
}

} // namespace

class TestSerialFaults : public QObject
{
    Q_OBJECT

private slots:
    void faultMatrix_data();
    void faultMatrix();
    void splitAtEveryByte();
};

void TestSerialFaults::faultMatrix_data()
{
    QTest::addColumn<QString>("fault"); // simulator commands, ";" between them; "vanish" is the device leaving
    QTest::addColumn<QString>("status"); // what the status line shows while the fault lasts; empty: no error
    QTest::addColumn<bool>("endsByItself"); // the fault stops on its own; nothing clears it

    QTest::newRow("silence") << "silent on" << kNoReply << false;
    QTest::newRow("reply after the timeout") << "delay 450" << kNoReply << false;
    // The pieces of one reply are then read as several replies, cut wherever the pauses fall.
    QTest::newRow("pauses longer than the gap inside a reply") << "split 5 260" << kAnyError << false;
    // The exchange reads the first whole frame and leaves what follows it: the weighing goes on.
    QTest::newRow("two replies within the gap") << "twice 100000" << QString() << false;
    QTest::newRow("wrong checksum") << "bad-checksum 100000" << QStringLiteral("Ошибка контрольной суммы") << false;
    QTest::newRow("wrong header") << "bad-header 100000" << QStringLiteral("Ошибка заголовка") << false;
    QTest::newRow("garbage after each reply") << "garbage 100000" << QString() << false;
    const QString notWorking = QStringLiteral("Ошибка обмена: весы в нерабочем состоянии");
    const QString noCommand = QStringLiteral("Ошибка обмена: команда не существует");
    const QString notReady = QStringLiteral("Ошибка обмена: блок интерфейса не готов принять команду");
    const QString unknown = QStringLiteral("Ошибка обмена: неизвестная ошибка весов");
    for (int code : {0, 1, 2, 3, 127, 128, 129, 130, 255}) {
        const QString text = code == 1 ? notWorking : code == 2 ? noCommand : code == 129 ? notReady : unknown;
        QTest::addRow("error reply %d", code) << QStringLiteral("error %1 100000").arg(code) << text << false;
    }
    QTest::newRow("device vanishes and comes back") << "vanish" << kVanished << false;
    // A line that never falls silent for 200 ms: each reply still ends at the latest 500 ms after
    // its request and is checked like any other.
    QTest::newRow("a stray byte every 150 ms") << "noise 1 150" << kMostlyNone << false;
    QTest::newRow("replies slowed to 150 ms between bytes") << "split 1 150" << kAnyError << false;
    // Noise every 5 ms, and replies that take some 36 ms to send (2 ms a byte), so the two mix.
    QTest::newRow("continuous noise") << "noise 8 5;split 1 2" << kAnyError << false;
    QTest::newRow("noise that then stops") << "noise 8 5 3000;split 1 2" << kAnyError << true;
}

void TestSerialFaults::faultMatrix()
{
    QFETCH(QString, fault);
    QFETCH(QString, status);
    QFETCH(bool, endsByItself);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    QElapsedTimer clock;
    clock.start();
    qint64 exitDue = -1;
    qint64 closedAt = -1;
    connect(&w, &QDialog::finished, &w, [&] { closedAt = clock.elapsed(); });

    const auto applyFault = [&] {
        for (const QString& command : fault.split(QLatin1Char(';'))) {
            if (command == QLatin1String("vanish"))
                rig.sim.Vanish();
            else
                QCOMPARE(rig.sim.Execute(command), QString());
        }
    };
    const auto clearFault = [&] {
        const int loads = requests(rig, 2);
        if (fault == QLatin1String("vanish"))
            QVERIFY(rig.sim.Reappear());
        if (!endsByItself)
            QCOMPARE(rig.sim.Execute(QStringLiteral("clear-faults")), QString());
        QVERIFY(QTest::qWaitFor([&] { return w.statusLine().isEmpty(); }, 10000));
        // The readings are back with the first valid reply.
        QVERIFY(
            QTest::qWaitFor([&] { return !w.pnlIWeight->text().isEmpty() && !w.pnlIQuant->text().isEmpty(); }, 10000));
        // A device that came back is a new connection: the window loads the product into it again.
        if (fault == QLatin1String("vanish"))
            QVERIFY(QTest::qWaitFor([&] { return requests(rig, 2) > loads; }, 10000));
        const int target = requests(rig, 4) + 2;
        QVERIFY(QTest::qWaitFor([&] { return requests(rig, 4) >= target; }, 10000));
    };
    const auto waitForFault = [&](QString& seen) {
        applyFault();
        if (status == kMostlyNone) {
            const int target = requests(rig, 4) + 3;
            QVERIFY(QTest::qWaitFor([&] { return requests(rig, 4) >= target; }, 10000));
            seen = w.statusLine();
            return;
        }
        if (status.isEmpty()) {
            // Harmless to the exchange: several polls later the line is still clear.
            const int target = requests(rig, 4) + 3;
            QVERIFY(QTest::qWaitFor([&] { return requests(rig, 4) >= target; }, 10000));
            seen = w.statusLine();
            QCOMPARE(seen, QString());
            return;
        }
        // The readings of an earlier reply are not shown as current while the fault is reported.
        const bool seenIt = QTest::qWaitFor(
            [&] {
                return statusMatches(w.statusLine(), status) && w.pnlIWeight->text().isEmpty()
                       && w.pnlIQuant->text().isEmpty();
            },
            8000);
        seen = w.statusLine();
        QVERIFY2(seenIt,
                 qPrintable(QStringLiteral("status line: \"%1\", mass \"%2\", count \"%3\"")
                                .arg(seen, w.pnlIWeight->text(), w.pnlIQuant->text())));
    };
    const auto weighOnce = [&](int pieces) {
        const int before = w.qryProtocol->rowCount();
        rig.sim.Model().PlacePieces(pieces);
        rig.sim.Model().NewWeighing = true;
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == before + 1; }, 10000));
    };

    QString seen;
    bool resumed = false;
    QTimer::singleShot(0, &w, [&] {
        [&] {
            QVERIFY(QTest::qWaitFor([&] { return requests(rig, 2) >= 1 && requests(rig, 4) >= 1; }, 20000));
            weighOnce(10);

            // The fault, then the scale behaving again: the line clears and the next result is written.
            waitForFault(seen);
            const bool harmless = status.isEmpty() || status == kMostlyNone;
            if (harmless)
                weighOnce(15); // and a final result during the fault is written as well
            clearFault();
            weighOnce(20);
            resumed = true;

            // The fault once more, and the operator presses F10 while it lasts.
            QString again;
            waitForFault(again);
        }();
        exitDue = clock.elapsed() + 100;
        QTimer::singleShot(100, &w, [&] { pressKey(&w, Qt::Key_F10); });
    });
    w.StartWeighing(false, 2);
    const qint64 returnedAt = clock.elapsed();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(!w.isVisible());
    QVERIFY(closedAt >= exitDue);
    // From the key press being due to the window handing control back (its close drains the line).
    const qint64 exitMs = returnedAt - exitDue;
    // Generous: the close itself waits half a second to drain the line; a frozen window never closes.
    QVERIFY2(exitMs < 5000, qPrintable(QString::number(exitMs)));
    QVERIFY(resumed);
    QCOMPARE(rig.journalOnDisk().size(), status.isEmpty() || status == kMostlyNone ? 3 : 2);
    qInfo("| %s | %s | %lld ms | yes |",
          QTest::currentDataTag(),
          qPrintable(seen.isEmpty() ? QStringLiteral("(none)") : seen),
          exitMs);
}

void TestSerialFaults::splitAtEveryByte()
{
    // A result reply cut at each boundary in turn, the pieces 20 ms apart (within the 200 ms that
    // end a reply, and the whole reply well inside one 600 ms poll): each is read as one reply, so the readings go on
    // and a final result is written.
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    const int replyLength = ScaleModel::Frame(132, rig.sim.Model().ResultPayload()).size();
    QVERIFY(replyLength > 5);
    TfrmProcess w(rig.context);
    QStringList statuses;
    QTimer::singleShot(0, &w, [&] {
        [&] {
            QVERIFY(QTest::qWaitFor([&] { return requests(rig, 2) >= 1 && requests(rig, 4) >= 1; }, 20000));
            for (int size = 1; size < replyLength; ++size) {
                QCOMPARE(rig.sim.Execute(QStringLiteral("split %1 20").arg(size)), QString());
                rig.sim.Model().PlacePieces(size);
                const QString shown = QString::number(size);
                QVERIFY2(QTest::qWaitFor([&] { return w.pnlIQuant->text() == shown; }, 10000),
                         qPrintable(QStringLiteral("pieces of %1 bytes: count \"%2\", status \"%3\"")
                                        .arg(size)
                                        .arg(w.pnlIQuant->text(), w.statusLine())));
                statuses << w.statusLine();
            }
            rig.sim.Model().NewWeighing = true;
            rig.sim.Model().Final = true;
            QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        }();
        w.btnExitClick();
    });
    w.StartWeighing(false, 2);
    QVERIFY(!w.isVisible());
    for (const QString& s : statuses)
        QCOMPARE(s, QString());
    QCOMPARE(rig.journalOnDisk().size(), 1);
}

SCALES_GUI_TEST_MAIN(TestSerialFaults)
#include "TestSerialFaults.moc"
