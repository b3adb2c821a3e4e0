// Every tool answers "--help" with its usage and refuses options it does not know, and none of
// them takes an option for a folder name.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// exitCode stays -1 when the tool did not start, did not finish in time or crashed. In those cases
// out and err stay empty.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program in workDir, allowing 10 s to start and 30 s to finish. On a timeout the process
// is killed and a default Run is returned. Both output streams are decoded with the local 8-bit
// encoding.
Run runTool(const QString& program, const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash the exit code means nothing, so -1 is reported in its place.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestToolOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a tool, its arguments, the expected exit code and two expected texts. An
    // empty text skips that check in options(). Help requests expect 0 and usage errors expect 2.
    void options_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outStarts"); // standard output begins with it
        QTest::addColumn<QString>("errHolds"); // standard error holds it

        const QStringList tools {EMPTY_TABLES_TOOL, DEMO_DATA_TOOL, SCALE_SIM_TOOL, IMPORT_DATA_TOOL};
        for (const QString& tool : tools) {
            const QString name = QFileInfo(tool).fileName();
            // The usage line names the tool by its file name only, without the build path taken
            // from the macro.
            const QString usage = QStringLiteral("Usage: ") + name;
            QTest::addRow("%s --help", qPrintable(name)) << tool << QStringList {"--help"} << 0 << usage << QString();
            QTest::addRow("%s -h", qPrintable(name)) << tool << QStringList {"-h"} << 0 << usage << QString();
            QTest::addRow("%s unknown long option", qPrintable(name))
                << tool << QStringList {"--force"} << 2 << QString() << QStringLiteral("--force");
            // "Data" follows -x so that the refusal is about the option alone. options() then
            // checks that no "Data" folder was made.
            QTest::addRow("%s unknown short option", qPrintable(name))
                << tool << QStringList {"-x", "Data"} << 2 << QString() << QStringLiteral("-x");
        }
        // Only the first two tools take exactly one folder. For them, --help still wins after a
        // folder, and zero or two folders are refused with usage.
        for (const QString& tool : {tools[0], tools[1]}) {
            const QString name = QFileInfo(tool).fileName();
            QTest::addRow("%s --help after a folder", qPrintable(name))
                << tool << QStringList {"Data", "--help"} << 0 << QStringLiteral("Usage: ") + name << QString();
            QTest::addRow("%s no folder", qPrintable(name))
                << tool << QStringList() << 2 << QString() << QStringLiteral("Usage: ") + name;
            QTest::addRow("%s two folders", qPrintable(name))
                << tool << QStringList {"A", "B"} << 2 << QString() << QStringLiteral("Usage: ") + name;
        }
        // The import takes the folder to read and, optionally, the data folder to fill.
        QTest::newRow("scales-import-data no folder")
            << tools[3] << QStringList() << 2 << QString() << QStringLiteral("Usage: scales-import-data");
        QTest::newRow("scales-import-data three folders")
            << tools[3] << QStringList {"A", "B", "C"} << 2 << QString() << QStringLiteral("Usage: scales-import-data");
        // --link must be followed by a path. Alone it is refused with exit 2, and the error names
        // the option.
        QTest::newRow("scale-sim --link without a path")
            << tools[2] << QStringList {"--link"} << 2 << QString() << QStringLiteral("--link");
    }

    // Nothing is created in the working folder by any of these lines.
    void options()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, outStarts);
        QFETCH(QString, errHolds);
        // Each row runs in a fresh empty temporary folder, so the final listing sees only what the
        // tool itself created.
        QTemporaryDir dir;
        const Run r = runTool(tool, args, dir.path());
        QCOMPARE(r.exitCode, exitCode);
        if (!outStarts.isEmpty())
            QVERIFY2(r.out.startsWith(outStarts), qPrintable(r.out));
        if (!errHolds.isEmpty())
            QVERIFY2(r.err.contains(errHolds), qPrintable(r.err));
        // Every refused row must also print the usage text on standard error, on top of its own
        // message.
        if (exitCode != 0)
            QVERIFY2(r.err.contains(QStringLiteral("Usage: ")), qPrintable(r.err));
        // Hidden is included so that a dot-file left by a tool also fails the check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // "--" lets a folder whose name begins with '-' through.
    void folderAfterDoubleDash()
    {
        QTemporaryDir dir;
        // After "--", "-odd" is read as a folder, and the tool creates both tables inside it.
        const Run r = runTool(QStringLiteral(EMPTY_TABLES_TOOL), {"--", "-odd"}, dir.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFileInfo::exists(QDir(dir.path()).filePath("-odd/Products.DBF")));
        QVERIFY(QFileInfo::exists(QDir(dir.path()).filePath("-odd/Protocol.DBF")));
    }
};

QTEST_GUILESS_MAIN(TestToolOptions)
#include "TestToolOptions.moc"
