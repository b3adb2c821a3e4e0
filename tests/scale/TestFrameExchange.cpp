/*
 * Runs FrameExchange against ScaleSimulator on a pseudo-terminal, with both driven by the event
 * loop of the test thread. init() builds a fresh simulator, exchange and three ReplyRecorders, one
 * per exchange mode, then opens the port and selects Weighing, so replies() normally collects what
 * the handler receives. Each test sends a request built by ScaleCommands and bends the simulator
 * through faults() fields or Execute() command strings. It then waits with QTRY_ macros or qWait
 * and checks the recorded code, payload, error text and time, along with the exchange's timer,
 * held bytes and log files. cleanup() destroys everything, so no state passes from one test to the
 * next.
 */
#include "app/AppError.h"
#include "scale/ExchangeLog.h"
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"
#include "tests/common/FileBytes.h"
#include "tests/scale/ScaleLinkFixture.h"
#include "tools/scale-sim/ScaleSimulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Turns hex text into raw bytes; for example "0F0002" gives the three bytes 0x0F, 0x00, 0x02.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The exact error text the handler receives when a request gets no reply within the reply timeout.
const QString NoReply = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");

} // namespace

// The exchange against the simulated scale on a real pseudo-terminal, both on this thread's
// event loop.
class TestFrameExchange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void normalExchange();
    void parameterLoadReachesTheScale();
    void silentScaleGivesNoReplyAfterTimeout_data();
    void silentScaleGivesNoReplyAfterTimeout();
    void splitReplyIsAssembled_data();
    void splitReplyIsAssembled();
    void pauseLongerThanGapEndsReply();
    void lineThatNeverFallsSilent_data();
    void lineThatNeverFallsSilent();
    void bytesBeforeTheRequestAreDropped();
    void twoRepliesWithinGapGiveOne();
    void damagedReplies_data();
    void damagedReplies();
    void lateReplyIsHandedOnAfterTheTimeout();
    void replyWhileModeZeroReachesNobody();
    void exchangeLogLines();
    void exchangeLogFailureIsReportedAndExchangeGoesOn();
    void handlerMaySendAtOnce();
    void waitWhileEndsWithTheWindow();
    void drainEndsPendingExchange();
    void errorInHandlerLeavesExchangeIdle();
    void sendOnPortNeverOpenedThrows();
    void closePortAbandonsPendingExchange();
    void destroyedReceiverGetsNothing();
    void vanishingDeviceWhileAwaiting();
    void vanishingDeviceWhileIdle();
    void openFailureText_data();
    void openFailureText();
    void unmatchedTextsKeepPortSettings();

private:
    void openOnSimulator();
    void send(const QByteArray& request) { m_exchange->SendFrame(request); }
    // Only the weighing recorder is read here, because init() leaves the exchange in Weighing
    // mode.
    QList<ReplyRecorder::Reply>& replies() { return m_weighing->replies; }

    // Held by unique_ptr, so init() can make new objects for each test and cleanup() can destroy
    // them in a chosen order.
    std::unique_ptr<ScaleSimulator> m_sim;
    std::unique_ptr<FrameExchange> m_exchange;
    std::unique_ptr<ReplyRecorder> m_dialog;
    std::unique_ptr<ReplyRecorder> m_weighing;
    std::unique_ptr<ReplyRecorder> m_pieceMass;
    // Temporary folder for the exchange logs and the files made by openFailureText. It is renewed
    // for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFrameExchange::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<ScaleSimulator>();
    QString error;
    QVERIFY2(m_sim->Start(&error), qPrintable(error));
    m_exchange = std::make_unique<FrameExchange>();
    m_dialog = std::make_unique<ReplyRecorder>();
    m_weighing = std::make_unique<ReplyRecorder>();
    m_pieceMass = std::make_unique<ReplyRecorder>();
    // Each mode is bound to its own recorder, so a test can prove that a reply reached only the
    // handler of the current mode.
    m_exchange->setReplyHandler(FrameExchange::ConnectionDialog, m_dialog.get(), m_dialog->handler());
    m_exchange->setReplyHandler(FrameExchange::Weighing, m_weighing.get(), m_weighing->handler());
    m_exchange->setReplyHandler(FrameExchange::PieceMass, m_pieceMass.get(), m_pieceMass->handler());
    // Must come after the handlers are set, because the device can report something as soon as the
    // port is open.
    openOnSimulator();
    m_exchange->SetExchangeMode(FrameExchange::Weighing);
}

void TestFrameExchange::openOnSimulator()
{
    m_exchange->ApplyPortSettings(ConnectionSettings {m_sim->DevicePath(),
                                                      QStringLiteral("19200"),
                                                      QStringLiteral("8"),
                                                      QStringLiteral("1"),
                                                      QStringLiteral("None"),
                                                      QStringLiteral("None")});
    QVERIFY(m_exchange->comWeights().isOpen());
}

void TestFrameExchange::cleanup()
{
    // The exchange goes first, before the simulator whose device it has open and before the
    // recorders it delivers to.
    m_exchange.reset();
    m_sim.reset();
    m_dialog.reset();
    m_weighing.reset();
    m_pieceMass.reset();
    m_dir.reset();
}

void TestFrameExchange::normalExchange()
{
    send(ScaleCommands::modelQueryRequest());
    // Sending starts the reply timer straight away, before any byte comes back.
    QVERIFY(m_exchange->tmrComTimeOut().isActive());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].error, QString());
    QCOMPARE(replies()[0].code, 130);
    QCOMPARE(replies()[0].payload, hex("0F0002"));
    QCOMPARE(ScaleCommands::BuildModelName(replies()[0].payload), QStringLiteral("ЛР-15.2"));
    // The simulator saw the request exactly once, so the exchange sent it only once.
    QCOMPARE(m_sim->Model().Requests[1], 1);
    // Back to idle: timer stopped, nothing held.
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
    QVERIFY(m_exchange->ReceivedBytes().isEmpty());
    QVERIFY(m_dialog->replies.isEmpty());
    QVERIFY(m_pieceMass->replies.isEmpty());
    QCOMPARE(m_exchange->ExchangeMode(), int(FrameExchange::Weighing));
}

void TestFrameExchange::parameterLoadReachesTheScale()
{
    // Decimal commas and dots are mixed on purpose. Later checks show both are read: "1,001"
    // arrives as 1001, "0.0005" as 5 and "0,5" as 5000.
    ProductParams p;
    p.Code = QStringLiteral("000001");
    p.PieceMass = QStringLiteral("1,001");
    p.Accuracy = QStringLiteral("0.0005");
    p.LowerLevel = QStringLiteral("10");
    p.UpperLevel = QStringLiteral("20");
    p.Tare = QStringLiteral("0,5");
    send(ScaleCommands::parameterLoadRequest(p));
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].code, 129);
    QCOMPARE(replies()[0].error, QString());
    QCOMPARE(m_sim->Model().Code, qint64(1));
    QCOMPARE(m_sim->Model().PieceMassMg, qint64(1001));
    QCOMPARE(m_sim->Model().AccuracyUnits, qint64(5));
    QCOMPARE(m_sim->Model().TareUnits, qint64(5000));

    // The scale now reports the product back.
    send(ScaleCommands::parameterQueryRequest());
    QTRY_COMPARE(replies().size(), 2);
    const std::optional<ParameterReply> back = ScaleCommands::decodeParameterReply(replies()[1].payload);
    QVERIFY(back.has_value());
    QCOMPARE(back->PieceMassUnits, qint64(1001));
    QCOMPARE(back->LowerLevel, qint64(10));
    QCOMPARE(back->UpperLevel, qint64(20));
}

void TestFrameExchange::silentScaleGivesNoReplyAfterTimeout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("timeout");
    QTest::newRow("connection dialog: 2000 ms") << int(FrameExchange::ConnectionDialog) << 2000;
    QTest::newRow("weighing: 300 ms") << int(FrameExchange::Weighing) << 300;
    QTest::newRow("piece mass: 300 ms") << int(FrameExchange::PieceMass) << 300;
}

void TestFrameExchange::silentScaleGivesNoReplyAfterTimeout()
{
    QFETCH(int, mode);
    QFETCH(int, timeout);
    m_sim->faults().Silent = true;
    m_exchange->SetExchangeMode(mode);
    QCOMPARE(m_exchange->ReplyTimeout(), timeout);
    // This relies on ConnectionDialog being 1 and Weighing being 2, matching the ints used in the
    // data rows.
    ReplyRecorder* recorder = mode == 1 ? m_dialog.get() : mode == 2 ? m_weighing.get() : m_pieceMass.get();
    QElapsedTimer clock;
    clock.start();
    send(ScaleCommands::modelQueryRequest());
    // Three seconds more than the mode's timeout leaves room for a loaded machine without hiding a
    // missing reply.
    QTRY_COMPARE_WITH_TIMEOUT(recorder->replies.size(), 1, timeout + 3000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(recorder->replies[0].code, 0);
    QCOMPARE(recorder->replies[0].payload, QByteArray());
    QCOMPARE(recorder->replies[0].error, NoReply);
    // Not before the reply timeout of the mode.
    QVERIFY2(elapsed >= timeout, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_sim->Model().Requests[1], 1);
}

void TestFrameExchange::splitReplyIsAssembled_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("3-byte pieces 50 ms apart") << 3 << 50;
    QTest::newRow("single bytes 60 ms apart") << 1 << 60; // the last one 420 ms after the request
    QTest::newRow("single bytes at once") << 1 << 0;
}

void TestFrameExchange::splitReplyIsAssembled()
{
    QFETCH(int, pieceSize);
    QFETCH(int, gapMs);
    m_sim->faults().SplitSize = pieceSize;
    m_sim->faults().SplitGapMs = gapMs;
    QSignalSpy sent(m_sim.get(), &ScaleSimulator::bytesSent);
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE_WITH_TIMEOUT(replies().size(), 1, 5000);
    QCOMPARE(replies()[0].error, QString());
    QCOMPARE(replies()[0].code, 130);
    QCOMPARE(replies()[0].payload, hex("0F0002"));
    // The model reply is 8 bytes long, so the simulator sends ceil(8 / pieceSize) pieces.
    // Three-byte pieces give (8 + 2) / 3 = 3 writes, and single bytes give 8.
    QCOMPARE(sent.size(), (8 + pieceSize - 1) / pieceSize); // it really went in pieces
    // A second delivery made from pieces that came late would show up within this wait.
    QTest::qWait(300);
    QCOMPARE(replies().size(), 1);
}

void TestFrameExchange::pauseLongerThanGapEndsReply()
{
    // Two halves 350 ms apart: the 200 ms gap ends the first half, which is checked alone.
    m_sim->faults().SplitSize = 4;
    m_sim->faults().SplitGapMs = 350;
    send(ScaleCommands::modelQueryRequest());
    // Each 4-byte half is handed on as its own reply, and both fail the same data-count check.
    QTRY_COMPARE_WITH_TIMEOUT(replies().size(), 2, 5000);
    QCOMPARE(replies()[0].error, QStringLiteral("Ошибка кол-ва данных 1"));
    QCOMPARE(replies()[1].error, QStringLiteral("Ошибка кол-ва данных 1"));
}

void TestFrameExchange::lineThatNeverFallsSilent_data()
{
    QTest::addColumn<QString>("fault"); // simulator commands, ";" between them
    // The "*" value accepts any non-empty error text. An empty column means the first reply must
    // come through clean with code 130.
    QTest::addColumn<QString>("error"); // how the first reply's error text starts; "*" any error text
    // Ended 500 ms after the request (the reply timeout and one gap) with four bytes in.
    QTest::newRow("a reply one byte per 150 ms") << "split 1 150" << QStringLiteral("Ошибка кол-ва данных");
    // Complete by its length field, so it is used; the stray bytes after it are not.
    QTest::newRow("a whole reply, then a stray byte every 100 ms") << "noise 1 100" << QString();
    // Noise every 5 ms over a reply that takes some 16 ms to send, so the two mix.
    QTest::newRow("continuous noise") << "noise 64 5;split 1 2" << QStringLiteral("*");
}

void TestFrameExchange::lineThatNeverFallsSilent()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    // Execute() returns an empty text when a simulator command was accepted.
    for (const QString& command : fault.split(QLatin1Char(';')))
        QCOMPARE(m_sim->Execute(command), QString());
    // The largest buffer seen during any poll. It is checked at the end against the exchange's
    // cap.
    qsizetype mostHeld = 0;
    for (int poll = 0; poll < 3; ++poll) {
        const int before = replies().size();
        QElapsedTimer clock;
        clock.start();
        send(ScaleCommands::modelQueryRequest());
        // Polls every 5 ms instead of using QTRY, so the receive buffer's size can be sampled
        // while the line is still busy.
        while (replies().size() == before && clock.elapsed() < 3000) {
            QTest::qWait(5);
            mostHeld = std::max(mostHeld, m_exchange->ReceivedBytes().size());
        }
        const qint64 tookMs = clock.elapsed();
        QCOMPARE(replies().size(), before + 1);
        const QString got = replies().constLast().error;
        if (poll == 0 && error == QStringLiteral("*"))
            QVERIFY2(!got.isEmpty(), "noise was taken for a reply");
        else if (poll == 0 && !error.isEmpty())
            QVERIFY2(got.startsWith(error), qPrintable(got));
        if (poll == 0 && error.isEmpty())
            QCOMPARE(replies().constLast().code, 130);
        // The reply timeout and one gap; a little more for a machine under load.
        QVERIFY2(tookMs >= 450 && tookMs < 800, qPrintable(QString::number(tookMs)));
        // Another poll: the window asks again after 600 ms.
        QTest::qWait(int(std::max<qint64>(0, 600 - clock.elapsed())));
    }
    // However long the noise runs, the held bytes must never exceed MaxReplyBytes.
    QVERIFY2(mostHeld <= FrameExchange::MaxReplyBytes, qPrintable(QString::number(mostHeld)));
    // After the faults are cleared and the line has fallen quiet, an ordinary request must succeed
    // again.
    QCOMPARE(m_sim->Execute(QStringLiteral("clear-faults")), QString());
    QTest::qWait(300);
    const int before = replies().size();
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE_WITH_TIMEOUT(replies().size(), before + 1, 3000);
    QCOMPARE(replies().constLast().error, QString());
}

void TestFrameExchange::bytesBeforeTheRequestAreDropped()
{
    // Stray bytes that came in since the last reply ended cannot be the answer to a new request.
    m_sim->SendRaw(hex("00FF10"));
    // Waits until the stray bytes are really held, so they are in the buffer at the moment of the
    // send.
    QTRY_VERIFY(!m_exchange->ReceivedBytes().isEmpty());
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].error, QString());
    QCOMPARE(replies()[0].code, 130);
}

void TestFrameExchange::twoRepliesWithinGapGiveOne()
{
    // The simulator answers this one request twice, close together.
    m_sim->faults().Twice = 1;
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].error, QString());
    QCOMPARE(replies()[0].code, 130);
    QTest::qWait(400);
    // Both copies arrive within one gap and are taken as a single reply, so a longer wait must not
    // bring a second delivery.
    QCOMPARE(replies().size(), 1); // the second reply went with the first
}

void TestFrameExchange::damagedReplies_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong checksum") << "bad-checksum" << 130 << hex("0F0002")
                                    << QStringLiteral("Ошибка контрольной суммы");
    QTest::newRow("wrong header") << "bad-header" << 0 << QByteArray() << QStringLiteral("Ошибка заголовка");
    // Bytes after a reply that is complete by its length field do not spoil it.
    QTest::newRow("trailing garbage ignored") << "garbage 1 AA00FF41" << 130 << hex("0F0002") << QString();
    // The code is read before the cut, so it is reported alongside an empty payload and the
    // data-count error.
    QTest::newRow("cut inside the payload")
        << "truncate 6" << 130 << QByteArray() << QStringLiteral("Ошибка кол-ва данных 2");
    QTest::newRow("cut before the code") << "truncate 3" << 0 << QByteArray()
                                         << QStringLiteral("Ошибка кол-ва данных 1");
    QTest::newRow("model reply shorter than its layout")
        << "short 2" << 130 << hex("0F00") << QStringLiteral("Ошибка кол-ва данных 2");
    QTest::newRow("unexpected code is valid") << "wrong-code 200" << 200 << hex("0F0002") << QString();
    // The simulator answers with code 133, and the payload byte 0x81 equals the 129 given to the
    // command.
    QTest::newRow("error reply") << "error 129" << 133 << hex("81") << QString();
}

void TestFrameExchange::damagedReplies()
{
    QFETCH(QString, command);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    QCOMPARE(m_sim->Execute(command), QString());
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].error, error);
    QCOMPARE(replies()[0].code, code);
    QCOMPARE(replies()[0].payload, payload);
    // The next exchange is sound again.
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 2);
    QCOMPARE(replies()[1].error, QString());
    QCOMPARE(replies()[1].code, 130);
}

void TestFrameExchange::lateReplyIsHandedOnAfterTheTimeout()
{
    // The 600 ms delay is longer than the 300 ms Weighing timeout, so the no-reply text comes
    // first.
    m_sim->faults().DelayMs = 600;
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE_WITH_TIMEOUT(replies().size(), 2, 5000);
    QCOMPARE(replies()[0].error, NoReply);
    // Bytes that come when nothing is awaited are assembled and handed on like a reply.
    QCOMPARE(replies()[1].error, QString());
    QCOMPARE(replies()[1].code, 130);
    // The reply arrives about 300 ms after the timeout. The 200 ms bound keeps some slack while
    // still showing two separate deliveries.
    QVERIFY(replies()[1].atMs - replies()[0].atMs >= 200);
}

void TestFrameExchange::replyWhileModeZeroReachesNobody()
{
    const QString prefix = m_dir->filePath(QStringLiteral("scales"));
    m_exchange->setExchangeLog(true, prefix);
    // Nobody mode has no handler, so a reply is received and logged but delivered to no one.
    m_exchange->SetExchangeMode(FrameExchange::Nobody);
    // 300 is the Weighing timeout set in init(), still in force because mode 0 does not change it.
    QCOMPARE(m_exchange->ReplyTimeout(), 300); // unchanged by mode 0
    m_sim->SendRaw(ScaleFrame::frame(130, hex("0F0002")));
    QTRY_VERIFY(!m_exchange->ReceivedBytes().isEmpty());
    // The buffer must fill and then empty again with the timer stopped, which shows the unowned
    // bytes were taken and dropped.
    QTRY_VERIFY(m_exchange->ReceivedBytes().isEmpty() && !m_exchange->tmrComTimeOut().isActive());
    QVERIFY(m_dialog->replies.isEmpty());
    QVERIFY(m_weighing->replies.isEmpty());
    QVERIFY(m_pieceMass->replies.isEmpty());
    // Each received frame is logged as one line. Every byte is written as a space and three
    // decimal digits, and the line ends in CR LF.
    QCOMPARE(readFileBytes(prefix + QStringLiteral("_COMIn.log")), QByteArray(" 065 016 003 130 015 000 002 025\r\n"));
}

void TestFrameExchange::exchangeLogLines()
{
    const QString prefix = m_dir->filePath(QStringLiteral("scales"));
    const QString out = prefix + QStringLiteral("_COMOut.log");
    const QString in = prefix + QStringLiteral("_COMIn.log");
    // The in-log is seeded with a line, so the test can show that it is appended to, not
    // rewritten.
    writeFileBytes(in, "earlier line\r\n"); // lines are only appended
    m_exchange->setExchangeLog(true, prefix);

    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(readFileBytes(out), QByteArray(" 065 016 000 001 174\r\n"));
    QCOMPARE(readFileBytes(in), QByteArray("earlier line\r\n 065 016 003 130 015 000 002 025\r\n"));

    // A damaged reply is logged as received, before any check.
    m_sim->Execute(QStringLiteral("bad-header"));
    send(ScaleCommands::resultQueryRequest());
    QTRY_COMPARE(replies().size(), 2);
    QVERIFY(readFileBytes(in).endsWith(" 066 016 012 132 000 000 000 000 000 000 000 000 000 000 000 001 030\r\n"));

    // No reply: an empty line.
    m_sim->faults().Silent = true;
    send(ScaleCommands::resultQueryRequest());
    QTRY_COMPARE(replies().size(), 3);
    QVERIFY(readFileBytes(in).endsWith("030\r\n\r\n"));

    // The drain of a closing window adds a line even when nothing is pending.
    m_exchange->SetExchangeMode(FrameExchange::Nobody);
    // drain(0) is called directly, as a closing window would call it.
    m_exchange->drain(0);
    QVERIFY(readFileBytes(in).endsWith("030\r\n\r\n\r\n"));
    // The out-log holds one line for each of the three requests, one model query and two result
    // queries, whatever their replies were.
    QCOMPARE(readFileBytes(out),
             QByteArray(" 065 016 000 001 174\r\n 065 016 000 004 171\r\n 065 016 000 004 171\r\n"));

    // With the log off nothing more is written.
    m_exchange->setExchangeLog(false, prefix);
    m_sim->faults().Silent = false;
    m_exchange->SetExchangeMode(FrameExchange::Weighing);
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 4);
    // With the log off, the fourth request adds no line, so the out-log still holds three.
    QCOMPARE(readFileBytes(out).count('\n'), 3);
}

void TestFrameExchange::exchangeLogFailureIsReportedAndExchangeGoesOn()
{
    QSignalSpy failures(m_exchange.get(), &FrameExchange::logWriteFailed);
    // The folder does not exist, so each log write fails.
    m_exchange->setExchangeLog(true, m_dir->filePath(QStringLiteral("missing/folder/scales")));
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].error, QString());
    // A failed log write is reported through the signal, and the reply is still handed on without
    // an error.
    QCOMPARE(failures.size(), 2); // the request's line and the reply's line
    QCOMPARE(failures[0][0].toString(), QStringLiteral("Ошибка записи log-файла."));
    QCOMPARE(failures[1][0].toString(), QStringLiteral("Ошибка записи log-файла."));
}

void TestFrameExchange::handlerMaySendAtOnce()
{
    // As the weighing window does after an error: the next request goes out from the handler.
    QList<int> codes;
    // Replaces the weighing handler from init(), so this test records only the codes.
    m_exchange->setReplyHandler(
        FrameExchange::Weighing, m_weighing.get(), [&](int code, const QByteArray&, const QString& error) {
            QVERIFY(error.isEmpty());
            codes << code;
            if (code == 130)
                m_exchange->SendFrame(ScaleCommands::resultQueryRequest());
        });
    // "place 3" gives the simulator something to report, so the result query in the handler gets a
    // 132 reply.
    m_sim->Execute(QStringLiteral("place 3"));
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(codes, (QList<int> {130, 132}));
}

void TestFrameExchange::waitWhileEndsWithTheWindow()
{
    // A reply ends the wait from inside it.
    send(ScaleCommands::modelQueryRequest());
    // waitWhile() runs the event loop until the condition turns false. Here the condition is "no
    // reply yet".
    FrameExchange::waitWhile([&] { return replies().isEmpty(); });
    QCOMPARE(replies().size(), 1);

    // A silent scale: the wait ends when its window closes, long before any reply could come.
    m_sim->faults().Silent = true;
    // The connection dialog waits 2000 ms for a reply, far longer than the 100 ms window below.
    m_exchange->SetExchangeMode(FrameExchange::ConnectionDialog);
    bool windowOpen = true;
    QTimer::singleShot(100, [&] { windowOpen = false; });
    send(ScaleCommands::modelQueryRequest());
    FrameExchange::waitWhile([&] { return windowOpen && m_dialog->replies.isEmpty(); });
    // The wait ended because the window closed, and no no-reply message had come yet.
    QVERIFY(!windowOpen);
    QVERIFY(m_dialog->replies.isEmpty());
}

void TestFrameExchange::drainEndsPendingExchange()
{
    const QString prefix = m_dir->filePath(QStringLiteral("scales"));
    m_exchange->setExchangeLog(true, prefix);
    send(ScaleCommands::resultQueryRequest());
    // The 17 bytes of the result reply are held, but the gap has not ended, so nothing has been
    // handed on.
    QTRY_VERIFY(m_exchange->ReceivedBytes().size() == 17); // received, gap still running
    m_exchange->SetExchangeMode(FrameExchange::Nobody);
    // drain() after switching to Nobody must stop the timer and drop the held bytes.
    m_exchange->drain(0);
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
    QVERIFY(m_exchange->ReceivedBytes().isEmpty());
    // Longer than the gap, so any delivery still scheduled would have happened by now.
    QTest::qWait(300);
    QVERIFY(replies().isEmpty());
    // The reply is logged once, at receipt; draining writes no second copy of it.
    QCOMPARE(readFileBytes(prefix + QStringLiteral("_COMIn.log")).count(" 132 "), 1);
}

void TestFrameExchange::errorInHandlerLeavesExchangeIdle()
{
    m_exchange->setReplyHandler(FrameExchange::Weighing, m_weighing.get(), [](int, const QByteArray&, const QString&) {
        throw AppError(QStringLiteral("handler failed"));
    });
    send(ScaleCommands::modelQueryRequest());
    // All 8 bytes of the model reply are in, but the gap timer has not fired yet.
    QTRY_VERIFY(m_exchange->ReceivedBytes().size() == 8);
    // Calls the gap-end path directly as if the timer fired, so the handler's exception is thrown
    // here instead of inside the event loop.
    QVERIFY_THROWS_EXCEPTION(AppError, m_exchange->comWeightsRxChar(FrameExchange::Sender::Timer));
    // Even when the handler throws, the timer is stopped and the buffer is cleared.
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
    QVERIFY(m_exchange->ReceivedBytes().isEmpty());
}

void TestFrameExchange::sendOnPortNeverOpenedThrows()
{
    // A fresh exchange whose port was never opened.
    FrameExchange exchange;
    try {
        exchange.SendFrame(ScaleCommands::modelQueryRequest());
        QFAIL("a write to a closed port went through");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("COM-порт не открыт."));
    }
    // A send that threw must not leave the reply timer running.
    QVERIFY(!exchange.tmrComTimeOut().isActive());
}

void TestFrameExchange::closePortAbandonsPendingExchange()
{
    m_exchange->SetExchangeMode(FrameExchange::ConnectionDialog);
    // The reply is still under way when the port closes 0 ms later.
    m_sim->faults().DelayMs = 100;
    send(ScaleCommands::modelQueryRequest());
    m_exchange->SetExchangeMode(FrameExchange::Nobody);
    m_exchange->closePort();
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
    QTest::qWait(400);
    // The reply that was under way is never delivered, not even as a no-reply message once the
    // 2000 ms dialog timeout passes.
    QVERIFY(m_dialog->replies.isEmpty());
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());

    // The next window opens the port again and talks normally; the reply that was under way
    // when the port closed does not spoil its first exchange.
    openOnSimulator();
    m_exchange->SetExchangeMode(FrameExchange::Weighing);
    m_sim->faults().DelayMs = 0;
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].code, 130);
}

void TestFrameExchange::destroyedReceiverGetsNothing()
{
    auto* owner = new QObject;
    int calls = 0;
    // The handler is bound to owner, so it must stop being called once owner is deleted.
    m_exchange->setReplyHandler(
        FrameExchange::PieceMass, owner, [&](int, const QByteArray&, const QString&) { ++calls; });
    delete owner;
    m_exchange->SetExchangeMode(FrameExchange::PieceMass);
    send(ScaleCommands::modelQueryRequest());
    // The exchange still finishes and goes idle even though no handler is left to call.
    QTRY_VERIFY(!m_exchange->tmrComTimeOut().isActive() && m_exchange->ReceivedBytes().isEmpty());
    QTest::qWait(50);
    QCOMPARE(calls, 0);
}

void TestFrameExchange::vanishingDeviceWhileAwaiting()
{
    const QString lost = QStringLiteral("Устройство COM-порта %1 отключено. Проверьте подключение весов к компьютеру.")
                             .arg(m_sim->DevicePath());
    // A silent scale, so the only thing that can end this exchange is the device going away.
    m_sim->faults().Silent = true;
    send(ScaleCommands::modelQueryRequest());
    QTest::qWait(50);
    m_sim->Vanish();
    QTRY_COMPARE(replies().size(), 1);
    QCOMPARE(replies()[0].error, lost);
    // The port is closed on the first error it reports.
    QVERIFY(!m_exchange->comWeights().isOpen());
    // Closed at the first error: no stream of errors follows.
    QTest::qWait(500);
    QCOMPARE(replies().size(), 1);

    // The window goes on asking: each request gets the same text after the reply timeout, and
    // nothing is thrown at the error hook.
    const qint64 sentAt = m_weighing->clock.elapsed();
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 2);
    QCOMPARE(replies()[1].error, lost);
    // With the port closed, the request does not fail at once. The same text comes after the 300
    // ms reply timeout.
    QVERIFY(replies()[1].atMs - sentAt >= 300);

    // A new device: the next opening works again.
    QSignalSpy appeared(m_sim.get(), &ScaleSimulator::devicePathChanged);
    // Reappear() gives the device a new path and emits devicePathChanged once. openOnSimulator()
    // then reads that new path.
    QVERIFY(m_sim->Reappear());
    QCOMPARE(appeared.size(), 1);
    m_sim->faults().Silent = false;
    openOnSimulator();
    send(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE(replies().size(), 3);
    QCOMPARE(replies()[2].error, QString());
    QCOMPARE(replies()[2].code, 130);
}

void TestFrameExchange::vanishingDeviceWhileIdle()
{
    // No request is pending, yet the loss is still reported to the current mode's handler.
    m_sim->Vanish();
    QTRY_COMPARE(replies().size(), 1);
    QVERIFY(replies()[0].error.startsWith(QStringLiteral("Устройство COM-порта")));
    QVERIFY(!m_exchange->comWeights().isOpen());
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
}

void TestFrameExchange::openFailureText_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such device") << QStringLiteral("/nonexistent/ttyUSB9")
                                    << QStringLiteral("Unable to open com port (win error code: 2)");
    QTest::newRow("a folder") << QStringLiteral("@dir")
                              << QStringLiteral("Unable to open com port (win error code: 21)");
    QTest::newRow("not a terminal") << QStringLiteral("@file")
                                    << QStringLiteral("Unable to open com port (win error code: 25)");
}

void TestFrameExchange::openFailureText()
{
    QFETCH(QString, port);
    QFETCH(QString, message);
    // "@dir" and "@file" are placeholders replaced by a real folder and by a plain file written
    // here.
    if (port == QLatin1String("@dir"))
        port = m_dir->path();
    if (port == QLatin1String("@file")) {
        port = m_dir->filePath(QStringLiteral("plain.txt"));
        writeFileBytes(port, "not a serial port");
    }
    try {
        // ApplyPortSettings() throws AppError with the open-failure text when the port cannot be
        // opened.
        m_exchange->ApplyPortSettings(ConnectionSettings {port,
                                                          QStringLiteral("19200"),
                                                          QStringLiteral("8"),
                                                          QStringLiteral("1"),
                                                          QStringLiteral("None"),
                                                          QStringLiteral("None")});
        QFAIL("the port opened");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), message);
    }
    QVERIFY(!m_exchange->comWeights().isOpen());
    // The port keeps the name it was given, as the settings of a failed open stay.
    QCOMPARE(m_exchange->comWeights().lineSettings().portName, port);
}

void TestFrameExchange::unmatchedTextsKeepPortSettings()
{
    // Matched texts are applied, so each of these five values differs from the settings init()
    // used.
    m_exchange->ApplyPortSettings(ConnectionSettings {m_sim->DevicePath(),
                                                      QStringLiteral("9600"),
                                                      QStringLiteral("7"),
                                                      QStringLiteral("2"),
                                                      QStringLiteral("Even"),
                                                      QStringLiteral("Software")});
    LineSettings s = m_exchange->comWeights().lineSettings();
    QCOMPARE(s.baudRate, 9600);
    QCOMPARE(s.dataBits, QSerialPort::Data7);
    QCOMPARE(s.stopBits, QSerialPort::TwoStop);
    QCOMPARE(s.parity, QSerialPort::EvenParity);
    QCOMPARE(s.flowControl, QSerialPort::SoftwareControl);

    // Texts that match nothing (wrong case, empty, a rate not offered) leave each setting alone.
    m_exchange->ApplyPortSettings(ConnectionSettings {m_sim->DevicePath(),
                                                      QStringLiteral("38400"),
                                                      QString(),
                                                      QStringLiteral("3"),
                                                      QStringLiteral("none"),
                                                      QStringLiteral("HARDWARE")});
    // Applying texts that match nothing still leaves the port open.
    QVERIFY(m_exchange->comWeights().isOpen());
    s = m_exchange->comWeights().lineSettings();
    QCOMPARE(s.baudRate, 9600);
    QCOMPARE(s.dataBits, QSerialPort::Data7);
    QCOMPARE(s.stopBits, QSerialPort::TwoStop);
    QCOMPARE(s.parity, QSerialPort::EvenParity);
    QCOMPARE(s.flowControl, QSerialPort::SoftwareControl);
    QCOMPARE(s.portName, m_sim->DevicePath());
}

QTEST_GUILESS_MAIN(TestFrameExchange)
#include "TestFrameExchange.moc"
