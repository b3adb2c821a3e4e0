/*
 * Qt tests for start-up helpers. They check the folder, settings file, data folder and log prefix
 * derived from an executable path, and recognition of the exchange-log switch among command-line
 * arguments. They also check the standard table of scale models with their tare limits. Each path
 * row gives one executable path and the four values StartupPaths::fromExecutable must produce. The
 * model test checks the table's order, its lookup rules and its refusal of duplicate names.
 */
#include "app/ModelTable.h"
#include "app/StartupPaths.h"

#include <QTest>

class TestStartupPaths : public QObject
{
    Q_OBJECT

private slots:
    void paths_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("logPrefix");
        // The folder keeps its trailing slash, the settings file and the log prefix replace only
        // the last suffix of the file name, and the data folder is always "Data" beside the
        // executable.
        QTest::newRow("windows name") << "C:/W/scales.exe"
                                      << "C:/W/"
                                      << "C:/W/scales.ini"
                                      << "C:/W/Data"
                                      << "C:/W/scales";
        // A name without a suffix just gains ".ini", and the log prefix is then the whole
        // executable path.
        QTest::newRow("bare name") << "/opt/scales/scales"
                                   << "/opt/scales/"
                                   << "/opt/scales/scales.ini"
                                   << "/opt/scales/Data"
                                   << "/opt/scales/scales";
        // A dot in a folder name is not taken for an extension; only the file name's own suffix
        // counts.
        QTest::newRow("dot in the folder only") << "/home/a.b/scales"
                                                << "/home/a.b/"
                                                << "/home/a.b/scales.ini"
                                                << "/home/a.b/Data"
                                                << "/home/a.b/scales";
        // Only the last suffix is replaced: "scales.v2.bin" yields "scales.v2.ini" and log prefix
        // "scales.v2".
        QTest::newRow("two dots") << "/w/scales.v2.bin"
                                  << "/w/"
                                  << "/w/scales.v2.ini"
                                  << "/w/Data"
                                  << "/w/scales.v2";
        // A leading dot belongs to the name, not to a suffix: ".scales" gives ".scales.ini" and
        // log prefix ".scales".
        QTest::newRow("hidden name") << "/w/.scales"
                                     << "/w/"
                                     << "/w/.scales.ini"
                                     << "/w/Data"
                                     << "/w/.scales";
    }

    void paths()
    {
        QFETCH(QString, exe);
        QFETCH(QString, folder);
        QFETCH(QString, ini);
        QFETCH(QString, data);
        QFETCH(QString, logPrefix);
        const StartupPaths p = StartupPaths::fromExecutable(exe);
        QCOMPARE(p.AppFolder, folder);
        QCOMPARE(p.SettingsFileName, ini);
        QCOMPARE(p.DataFolder, data);
        QCOMPARE(p.LogPrefix, logPrefix);
        QCOMPARE(p.LogPrefix + "_COMOut.log", logPrefix + "_COMOut.log");
    }

    void logSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("on");
        // The switch is exactly "/L" in either letter case, anywhere in the list. Longer text, a
        // hyphen instead of the slash, no slash or a trailing blank do not count.
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("upper") << QStringList {"/L"} << true;
        QTest::newRow("lower") << QStringList {"/l"} << true;
        QTest::newRow("among others") << QStringList {"x", "-v", "/l", "y"} << true;
        QTest::newRow("last") << QStringList {"a", "/L"} << true;
        QTest::newRow("longer") << QStringList {"/Log"} << false;
        QTest::newRow("hyphen") << QStringList {"-L"} << false;
        QTest::newRow("no slash") << QStringList {"L"} << false;
        QTest::newRow("blank after") << QStringList {"/L "} << false;
    }

    void logSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, on);
        QCOMPARE(exchangeLogSwitch(arguments), on);
    }

    void modelTable()
    {
        const ModelTable table = ModelTable::standard();
        // Twelve models in the table's order: four capacities, each followed by its ".2" and ".3"
        // variants.
        const QStringList names {"ЛР-3",
                                 "ЛР-3.2",
                                 "ЛР-3.3",
                                 "ЛР-6",
                                 "ЛР-6.2",
                                 "ЛР-6.3",
                                 "ЛР-15",
                                 "ЛР-15.2",
                                 "ЛР-15.3",
                                 "ЛР-32",
                                 "ЛР-32.2",
                                 "ЛР-32.3"};
        // Tare limits matching the names position by position; the whole list is compared in
        // order, so a reordered table fails.
        const QList<double> limits {1, 0.5, 0.15, 2, 1.5, 0.5, 5, 3, 1.5, 10, 7.5, 3};
        QCOMPARE(table.count(), 12);
        for (int i = 0; i < table.count(); ++i) {
            QCOMPARE(table.at(i).name, names.at(i));
            QCOMPARE(table.at(i).tareLimit, limits.at(i));
        }
        // tareLimit returns an optional value. The lookup takes the whole name and is
        // case-sensitive, so a cut name, a prefix of another name and lowercase letters all give
        // no value.
        QCOMPARE(table.tareLimit("ЛР-15.2").value(), 3.0);
        QVERIFY(!table.tareLimit("ЛР-15.").has_value()); // whole name only
        QVERIFY(!table.tareLimit("ЛР-1").has_value());
        QVERIFY(!table.tareLimit("лр-3").has_value());
        // add refuses a name already present: it returns false and leaves both the count and the
        // existing limit of 2 unchanged. Working on a copy leaves the standard table itself
        // unmodified.
        ModelTable copy = table;
        QVERIFY(!copy.add("ЛР-6", 99));
        QCOMPARE(copy.count(), 12);
        QCOMPARE(copy.tareLimit("ЛР-6").value(), 2.0);
    }
};

QTEST_GUILESS_MAIN(TestStartupPaths)
#include "TestStartupPaths.moc"
