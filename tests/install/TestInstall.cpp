// The installed program: cmake --install puts it, its templates, the tools, the menu entry and the
// icon into a prefix, and the program started through its link in bin/ finds its Data folder and
// settings beside the real executable.
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "tests/common/FileBytes.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// One install into a temporary prefix, made in initTestCase, serves all slots; the last slot also
// makes tables in the installed Data folder and starts the program.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void menuEntryNamesInstalledFiles();
    void programStartsFromLinkOverEmptyTables();

private:
    QString path(const QString& relative) const { return m_prefix.filePath(relative); }
    // The folder of the real executable inside the prefix; the link in the bin folder points here.
    QString appDir() const { return path(QStringLiteral(INSTALL_APPDIR)); }

    QTemporaryDir m_prefix;
};

namespace {

// Runs a program to its end; fails the test with its output when it does not succeed.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR is removed because cmake --install puts it in front of the install path; without it
    // the files land in the given prefix itself.
    env.remove(QStringLiteral("DESTDIR"));
    process.setProcessEnvironment(env);
    // Standard error is merged into the output, so a failure report carries both streams in the
    // order they were written.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A run that exceeds two minutes, crashes or exits non-zero returns its output behind the
    // marker "FAILED: ", which callers check with startsWith.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray("FAILED: ") + program.toUtf8() + '\n' + process.readAll();
    return process.readAll();
}

// The record count of a dBASE file's header.
quint32 recordCount(const QString& file)
{
    // Bytes 4 to 7 hold the count as a little-endian 32-bit number; each byte is made unsigned
    // first so one above 127 is not sign-extended. Example: 02 01 00 00 reads as 2 + 256 = 258. A
    // file shorter than 8 bytes, or one that cannot be read, counts as 0.
    const QByteArray bytes = readFileBytes(file);
    if (bytes.size() < 8)
        return 0;
    return quint32(quint8(bytes[4])) | quint32(quint8(bytes[5])) << 8 | quint32(quint8(bytes[6])) << 16
           | quint32(quint8(bytes[7])) << 24;
}

} // namespace

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const QByteArray out =
        run(QStringLiteral(CMAKE_PROGRAM),
            {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()});
    // On failure the output, with the marker in front, becomes the message of the failed check.
    QVERIFY2(!out.startsWith("FAILED"), out.constData());
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("executable");
    const QString app = QStringLiteral(INSTALL_APPDIR "/");
    const QString bin = QStringLiteral(INSTALL_BINDIR "/");
    QTest::newRow("program") << app + QStringLiteral("scales") << true;
    QTest::newRow("summary template") << app + QStringLiteral("SumReport.fr3") << false;
    QTest::newRow("per-product template") << app + QStringLiteral("DetReport.fr3") << false;
    QTest::newRow("empty-tables tool") << bin + QStringLiteral("scales-empty-tables") << true;
    QTest::newRow("simulator") << bin + QStringLiteral("scale-sim") << true;
    QTest::newRow("import tool") << bin + QStringLiteral("scales-import-data") << true;
    QTest::newRow("demonstration data tool") << bin + QStringLiteral("scales-demo-data") << true;
    QTest::newRow("exporter") << bin + QStringLiteral("scales-export") << true;
    QTest::newRow("server tables tool") << bin + QStringLiteral("scales-db") << true;
    QTest::newRow("metainfo") << QStringLiteral(INSTALL_DATADIR "/metainfo/scales.metainfo.xml") << false;
    QTest::newRow("menu entry") << QStringLiteral(INSTALL_DATADIR "/applications/scales.desktop") << false;
    QTest::newRow("icon") << QStringLiteral(INSTALL_DATADIR "/icons/hicolor/scalable/apps/scales.svg") << false;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, executable);
    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    // The executable bit must match exactly, so a template or data file installed as executable
    // fails as well.
    QCOMPARE(info.isExecutable(), executable);
}

void TestInstall::menuEntryNamesInstalledFiles()
{
    const QString entry =
        QString::fromUtf8(readFileBytes(path(QStringLiteral(INSTALL_DATADIR "/applications/scales.desktop"))));
    QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
    QMap<QString, QString> keys;
    // Each line is split at its first '='; lines without '=' or starting with it, like the group
    // header, are skipped, and a later duplicate key replaces the earlier one.
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // Exec and TryExec must hold the full path of the real executable inside the prefix, not the
    // link in the bin folder.
    QCOMPARE(keys.value(QStringLiteral("Exec")), appDir() + QStringLiteral("/scales"));
    QCOMPARE(keys.value(QStringLiteral("TryExec")), appDir() + QStringLiteral("/scales"));
    QCOMPARE(keys.value(QStringLiteral("Icon")),
             path(QStringLiteral(INSTALL_DATADIR "/icons/hicolor/scalable/apps/scales.svg")));
}

void TestInstall::programStartsFromLinkOverEmptyTables()
{
    const QFileInfo link(path(QStringLiteral(INSTALL_BINDIR "/scales")));
    QVERIFY(link.isSymLink());
    // The link must resolve to the same file as the real executable.
    QCOMPARE(link.canonicalFilePath(), QFileInfo(appDir() + QStringLiteral("/scales")).canonicalFilePath());

    const QString data = appDir() + QStringLiteral("/Data");
    // The tool gives the Data folder beside the real executable an empty pair before the program
    // starts; the catalogue has no records yet.
    const QByteArray out = run(path(QStringLiteral(INSTALL_BINDIR "/scales-empty-tables")), {data});
    QVERIFY2(!out.startsWith("FAILED"), out.constData());
    const QString products = data + QStringLiteral("/Products.DBF");
    QCOMPARE(recordCount(products), 0u);

    // Started through the link, the program opens the tables beside the real executable and adds
    // the off-catalogue row; an error on the way would stop it in front of a message box first.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setWorkingDirectory(m_prefix.path());
    program.start(link.filePath(), {});
    QVERIFY(program.waitForStarted());
    QDeadlineTimer deadline(30000);
    // Polls every 50 ms until the catalogue gains a row, the program stops or 30 seconds pass; the
    // compare after the loop fails in the last two cases.
    while (recordCount(products) == 0 && program.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(50);
    QCOMPARE(recordCount(products), 1u);
    // It goes on running with its catalogue open.
    QVERIFY(!program.waitForFinished(1000));
    QCOMPARE(program.state(), QProcess::Running);
    // terminate asks the program to end; kill follows only if it is still running after ten
    // seconds.
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
    // The working directory was the prefix and the start went through the link, yet no Data folder
    // appears in the bin folder: the program resolved its folder from the real executable.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral(INSTALL_BINDIR "/Data"))));

    Database db(QStringLiteral("installed"));
    db.setConnectionString(BuildConnectionString(data));
    db.open();
    // The tables the program wrote must still open for writing through the library's own
    // connection.
    QVERIFY(db.isReadWrite());
    QSqlQuery query = db.exec(QStringLiteral("select PROD_ID, PROD_NAME from Products.DBF where PROD_CODE = '000000'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);
    // The stored name begins with a space, and the compare is exact.
    QCOMPARE(query.value(1).toString(), QStringLiteral(" Товары не из справочника"));
    QVERIFY(!query.next());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
