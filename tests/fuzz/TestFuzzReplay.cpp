/*
 * Replays every saved fuzz input through its target's entry function as an ordinary Qt test, so an
 * input that once crashed or broke a check keeps being tried in normal builds. kTargets pairs each
 * target's folder name with its entry. fuzzDir maps a kind, "corpus" or "regressions", and a
 * target name to a folder under FUZZ_SOURCE_DIR, and filesIn lists that folder's files.
 * replay_data makes one row per file and replay feeds that file's bytes to the entry. Two further
 * slots check that each target has seeds and that the table and template seeds open as real
 * inputs.
 */
#include "data/DbfFile.h"
#include "fuzz/FuzzTargets.h"
#include "reports/ReportTemplate.h"
#include "tests/common/FileBytes.h"

#include <QDir>
#include <QTest>

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

// Binds a fuzz folder name to the entry the fuzzer calls; a target's index in kTargets is what
// replay_data stores in the target column.
struct Target
{
    const char* name;
    Entry entry;
};

const Target kTargets[] = {
    {"scale_reply", &FuzzTargets::scaleReply},
    {"dbf_table", &FuzzTargets::dbfTable},
    {"settings_file", &FuzzTargets::settingsFile},
    {"report_template", &FuzzTargets::reportTemplate},
};

QDir fuzzDir(const char* kind, const char* target)
{
    return QDir(QStringLiteral(FUZZ_SOURCE_DIR "/%1/%2").arg(QLatin1String(kind), QLatin1String(target)));
}

QStringList filesIn(const QDir& dir)
{
    QStringList paths;
    // Hidden files are listed too, and names come sorted, so the rows and their names are the same
    // from run to run.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace

// Every seed and every kept failing input of every fuzz target goes through the target's entry
// function once more. A fault makes the entry crash or stop the process with the broken check.
class TestFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void everyTargetHasSeeds()
    {
        for (const Target& t : kTargets)
            QVERIFY2(!filesIn(fuzzDir("corpus", t.name)).isEmpty(), t.name);
    }

    // The seeds are what the program meets: tables it opens and templates it reads.
    void seedsAreRealInputs()
    {
        for (const QString& path : filesIn(fuzzDir("corpus", "dbf_table"))) {
            DbfFile table;
            table.open(path, false);
            // Each table seed must declare at least seven fields, so a seed has the shape of the
            // program's tables and is not just any header.
            QVERIFY2(table.fields().size() >= 7, qPrintable(path));
        }
        for (const QString& path : filesIn(fuzzDir("corpus", "report_template"))) {
            // Only .fr3 files must parse into bands here; other files in the template corpus are
            // still replayed by replay.
            if (path.endsWith(QLatin1String(".fr3")))
                QVERIFY2(!ReportTemplate::parse(readFileBytes(path)).bands.empty(), qPrintable(path));
        }
    }

    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        for (int i = 0; i < int(std::size(kTargets)); ++i) {
            for (const char* kind : {"corpus", "regressions"}) {
                for (const QString& path : filesIn(fuzzDir(kind, kTargets[i].name))) {
                    const QString row =
                        QStringLiteral("%1/%2/%3")
                            .arg(QLatin1String(kTargets[i].name), QLatin1String(kind), QFileInfo(path).fileName());
                    // The row name reads target/kind/file, for example dbf_table/corpus/a.dbf; the
                    // index i is carried so replay can index kTargets directly.
                    QTest::newRow(qPrintable(row)) << i << path;
                }
            }
        }
    }

    void replay()
    {
        QFETCH(int, target);
        QFETCH(QString, path);
        const QByteArray input = readFileBytes(path);
        // The entry must return 0; a crash or abort inside it ends the whole test process rather
        // than failing only this row.
        QCOMPARE(
            kTargets[target].entry(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size())),
            0);
    }
};

QTEST_MAIN(TestFuzzReplay)
#include "TestFuzzReplay.moc"
