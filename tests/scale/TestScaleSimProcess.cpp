/*
 * Starts the built scale-sim binary with QProcess, reads the pseudo-terminal path it prints as its
 * first line of standard output, and opens a FrameExchange on that path in weighing mode. Commands
 * are written to the simulator's standard input, and requests go through the exchange; a
 * ReplyRecorder collects each reply or port failure, and ask waits for the next one. init and
 * cleanup give each test a fresh exchange and recorder and kill any simulator still running, so
 * tests do not share a scale.
 */
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "tests/common/FileBytes.h"
#include "tests/scale/ScaleLinkFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// scale-sim as the standalone program: a separate process on its own pseudo-terminal, driven
// through its standard input, the way the demo and a newcomer use it.
class TestScaleSimProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void help();
    void unknownArgument();
    void drivenFromStandardInput();
    void vanishAndReappearWithLink();
    void scriptAndEndOfInput();
    void terminationRemovesLink();

private:
    QString start(const QStringList& arguments);
    void command(const QByteArray& line) { m_process.write(line + '\n'); }
    void openExchange(const QString& path);
    ReplyRecorder::Reply ask(const QByteArray& request);

    // One simulator process per test; cleanup kills it if the test left it running.
    QProcess m_process;
    // Directory for script files and the --link symbolic link.
    QTemporaryDir m_dir;
    std::unique_ptr<FrameExchange> m_exchange;
    std::unique_ptr<ReplyRecorder> m_recorder;
};

void TestScaleSimProcess::init()
{
    m_exchange = std::make_unique<FrameExchange>();
    m_recorder = std::make_unique<ReplyRecorder>();
    // The recorder is registered for Weighing mode, which is then selected, so replies in these
    // tests reach it.
    m_exchange->setReplyHandler(FrameExchange::Weighing, m_recorder.get(), m_recorder->handler());
    m_exchange->SetExchangeMode(FrameExchange::Weighing);
}

void TestScaleSimProcess::cleanup()
{
    // The exchange is destroyed before the simulator is killed, and the kill is waited for up to 3
    // s so the next test starts without the old process.
    m_exchange.reset();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString TestScaleSimProcess::start(const QStringList& arguments)
{
    // SCALE_SIM_PATH is a build-time macro naming the simulator binary.
    m_process.setProgram(QStringLiteral(SCALE_SIM_PATH));
    m_process.setArguments(arguments);
    // Separate channels keep standard error out of readLine, so the first line read is the device
    // path.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return {};
    QElapsedTimer clock;
    clock.start();
    // Waits up to 5 s for a whole line; if none comes, readLine gives nothing and the returned
    // path is empty, which the callers check.
    while (!m_process.canReadLine() && clock.elapsed() < 5000)
        m_process.waitForReadyRead(100);
    return QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

void TestScaleSimProcess::openExchange(const QString& path)
{
    // The device or link path, with the line settings given as text.
    m_exchange->ApplyPortSettings(ConnectionSettings {path,
                                                      QStringLiteral("19200"),
                                                      QStringLiteral("8"),
                                                      QStringLiteral("1"),
                                                      QStringLiteral("None"),
                                                      QStringLiteral("None")});
}

ReplyRecorder::Reply TestScaleSimProcess::ask(const QByteArray& request)
{
    // The reply count before sending marks which entry will hold this request's reply.
    const int before = int(m_recorder->replies.size());
    m_exchange->SendFrame(request);
    // The QTRY macros return from their enclosing function on failure, which a function returning
    // a value cannot hold; the lambda takes that return, and on timeout value(before) yields a
    // default Reply, so the caller's checks fail instead.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(int(m_recorder->replies.size()), before + 1, 5000); }();
    return m_recorder->replies.value(before);
}

void TestScaleSimProcess::help()
{
    QProcess p;
    p.start(QStringLiteral(SCALE_SIM_PATH), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // The usage text must name each command these tests and a user type.
    QVERIFY(out.contains(QStringLiteral("Usage: scale-sim")));
    for (const char* word : {"place",
                             "settle",
                             "new",
                             "params-changed",
                             "accuracy",
                             "silent",
                             "delay",
                             "split",
                             "bad-checksum",
                             "bad-header",
                             "garbage",
                             "error",
                             "vanish",
                             "reappear"})
        QVERIFY2(out.contains(QLatin1String(word)), word);
}

void TestScaleSimProcess::unknownArgument()
{
    QProcess p;
    p.start(QStringLiteral(SCALE_SIM_PATH), {QStringLiteral("--frobnicate")});
    QVERIFY(p.waitForFinished(5000));
    // An unknown argument ends the program with exit code 2 and is named on standard error.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("--frobnicate"));
}

void TestScaleSimProcess::drivenFromStandardInput()
{
    const QString path = start({});
    // Without --link the first line is the pseudo-terminal device itself.
    QVERIFY2(path.startsWith(QStringLiteral("/dev/pts/")), qPrintable(path));
    openExchange(path);

    ReplyRecorder::Reply r = ask(ScaleCommands::modelQueryRequest());
    QCOMPARE(r.error, QString());
    // Before any model command the simulator reports its default model name.
    QCOMPARE(ScaleCommands::BuildModelName(r.payload), QStringLiteral("ЛР-15.2"));

    // The two numbers of model appear in the name: 32 and 3 give ЛР-32.3.
    command("model 32 3");
    command("product 7 12.5 0.05");
    command("place 10");
    // Gives the simulator time to read the commands from standard input before the next query is
    // sent.
    QTest::qWait(200);
    r = ask(ScaleCommands::modelQueryRequest());
    QCOMPARE(ScaleCommands::BuildModelName(r.payload), QStringLiteral("ЛР-32.3"));

    // Goods on the pan, not yet settled; then settled with the new-weighing bit.
    r = ask(ScaleCommands::resultQueryRequest());
    std::optional<WeighingReading> reading = ScaleCommands::decodeResultReply(r.payload);
    QVERIFY(reading.has_value());
    QCOMPARE(reading->Count, qint64(10));
    QCOMPARE(reading->MassUnits, qint64(125)); // 10 x 12.5 g = 0.125 kg
    QVERIFY(reading->Valid);
    QVERIFY(!reading->FinalResult);
    command("settle");
    command("new");
    command("accuracy 1");
    QTest::qWait(200);
    r = ask(ScaleCommands::resultQueryRequest());
    reading = ScaleCommands::decodeResultReply(r.payload);
    QVERIFY(reading->FinalResult);
    QVERIFY(reading->NewWeighing);
    QCOMPARE(reading->AccuracyState, 1);
    // The new-weighing bit is raised once.
    r = ask(ScaleCommands::resultQueryRequest());
    QVERIFY(!ScaleCommands::decodeResultReply(r.payload)->NewWeighing);

    // The parameters as loaded, then changed on the scale's keyboard.
    command("params-changed 13.25");
    QTest::qWait(200);
    r = ask(ScaleCommands::resultQueryRequest());
    QVERIFY(ScaleCommands::decodeResultReply(r.payload)->ParamsChanged);
    r = ask(ScaleCommands::parameterQueryRequest());
    const std::optional<ParameterReply> params = ScaleCommands::decodeParameterReply(r.payload);
    // params-changed 13.25 sets the piece mass read back as 13250 units, and the accuracy 0.05
    // from the product command comes back as 500.
    QCOMPARE(params->PieceMassUnits, qint64(13250));
    QCOMPARE(params->AccuracyUnits, qint64(500));

    // Error replies on demand; a malformed command is refused on standard error.
    command("error 2");
    command("bogus words");
    QTest::qWait(200);
    r = ask(ScaleCommands::resultQueryRequest());
    // The error replaces the result reply, so the result query gets code 133.
    QCOMPARE(r.code, 133);
    QCOMPARE(ScaleCommands::errorCodeText(*ScaleCommands::decodeErrorReply(r.payload)),
             QStringLiteral("Ошибка обмена: команда не существует"));
    QByteArray errors;
    // readAllStandardError drains the pipe, so each retry appends to errors and the check sees all
    // text read so far.
    QTRY_VERIFY((errors += m_process.readAllStandardError()).contains("error: cannot read \"bogus words\""));

    command("status");
    QByteArray output;
    // status prints the current model to standard output, gathered the same way as the errors.
    QTRY_VERIFY((output += m_process.readAllStandardOutput()).contains("model ЛР-32.3"));

    // quit ends the process normally with exit code 0.
    command("quit");
    QVERIFY(m_process.waitForFinished(5000));
    QCOMPARE(m_process.exitCode(), 0);
}

void TestScaleSimProcess::vanishAndReappearWithLink()
{
    const QString link = m_dir.filePath(QStringLiteral("scale.tty"));
    // With --link the simulator also makes a symbolic link at the given path pointing at its
    // device.
    const QString first = start({QStringLiteral("--link"), link});
    QVERIFY(!first.isEmpty());
    QCOMPARE(QFileInfo(link).symLinkTarget(), first);
    openExchange(link); // through the link, as a settings file would name it

    QCOMPARE(ask(ScaleCommands::modelQueryRequest()).error, QString());
    // vanish 300 takes the device away for 300 ms; the exchange reports this as a second recorded
    // entry with a port error and leaves its port closed.
    command("vanish 300");
    QTRY_COMPARE(m_recorder->replies.size(), 2);
    QVERIFY2(m_recorder->replies[1].error.startsWith(QStringLiteral("Устройство COM-порта")),
             qPrintable(m_recorder->replies[1].error));
    QVERIFY(!m_exchange->comWeights().isOpen());

    // A new device appears: its path is printed and the link follows it.
    QTRY_VERIFY_WITH_TIMEOUT(m_process.canReadLine(), 5000);
    const QString second = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    QVERIFY(second.startsWith(QStringLiteral("/dev/pts/")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), second);
    // Opening the same link again reaches the new device.
    openExchange(link);
    const ReplyRecorder::Reply r = ask(ScaleCommands::modelQueryRequest());
    QCOMPARE(r.error, QString());
    QCOMPARE(r.code, 130);
}

void TestScaleSimProcess::scriptAndEndOfInput()
{
    const QString script = m_dir.filePath(QStringLiteral("demo.txt"));
    // The line starting with # is skipped; wait 300 pauses the script, so the second model is set
    // 300 ms after the first.
    writeFileBytes(script, "# a demo scale\nmodel 6 1\nwait 300\nmodel 60 2\n");
    const QString path = start({QStringLiteral("--script"), script});
    m_process.closeWriteChannel(); // no more commands: the scale goes on answering
    openExchange(path);
    // This query is answered before the script's wait ends, so it sees the first model.
    QCOMPARE(ScaleCommands::BuildModelName(ask(ScaleCommands::modelQueryRequest()).payload), QStringLiteral("ЛР-6.1"));
    // 400 ms is past the 300 ms wait, so the second model is in place by now.
    QTest::qWait(400);
    QCOMPARE(ScaleCommands::BuildModelName(ask(ScaleCommands::modelQueryRequest()).payload), QStringLiteral("ЛР-60.2"));
    // With standard input closed and the script done, the simulator keeps running.
    QCOMPARE(m_process.state(), QProcess::Running);
}

void TestScaleSimProcess::terminationRemovesLink()
{
    const QString link = m_dir.filePath(QStringLiteral("scale.tty"));
    QVERIFY(!start({QStringLiteral("--link"), link}).isEmpty());
    QVERIFY(QFileInfo(link).isSymLink());
    ::kill(pid_t(m_process.processId()), SIGTERM);
    QVERIFY(m_process.waitForFinished(5000));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestScaleSimProcess)
#include "TestScaleSimProcess.moc"
