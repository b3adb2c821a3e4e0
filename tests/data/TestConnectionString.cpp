/*
 * Checks that BuildConnectionString produces the exact ODBC connection string for a dBase folder,
 * and that connectionStringValue reads the folder and other settings back out of it. The data rows
 * give folders with blanks, Cyrillic letters, semicolons, double quotes and text shaped like other
 * keys, so reading back must not stop at a delimiter inside the folder. Simpler key=value strings
 * are read as well.
 */
#include "data/ConnectionString.h"

#include <QTest>

class TestConnectionString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeString()
    {
        // The folder appears twice: as DefaultDir inside the quoted extended properties and as
        // Initial Catalog at the end.
        const QString expected = QStringLiteral(
            "Provider=MSDASQL.1;Persist Security Info=False;Mode=ReadWrite;Extended Properties=\""
            "CollatingSequence=ASCII;DefaultDir=C:\\W\\Data;Deleted=1;Driver={Microsoft dBase Driver (*.dbf)};"
            "DriverId=533;FIL=dBase 5.0;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=5;SafeTransactions=0;"
            "Statistics=0;Threads=3;UID=admin;UserCommitSync=Yes;ReadOnly=False;\";Initial Catalog=C:\\W\\Data");
        QCOMPARE(BuildConnectionString(QStringLiteral("C:\\W\\Data")), expected);
    }

    void valuesReadBack_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("unix") << QStringLiteral("/opt/scales/Data");
        QTest::newRow("blanks and cyrillic") << QStringLiteral("/home/склад/My Data");
        QTest::newRow("windows") << QStringLiteral("C:\\W\\Data");
        QTest::newRow("semicolon") << QStringLiteral("/home/a;b/Data");
        QTest::newRow("double quote") << QStringLiteral("/home/x\"y/Data");
        QTest::newRow("quote and semicolon at the end") << QStringLiteral("/home/x\";/Data;");
        // The folder holds ReadOnly=True and Deleted=0, yet the real values False and 1 must still
        // come back.
        QTest::newRow("looks like other keys") << QStringLiteral("/w;ReadOnly=True;Deleted=0;x/Data");
        // A quote and semicolon followed by Initial Catalog would end the properties early if the
        // reader split on them.
        QTest::newRow("looks like the end of the properties")
            << QStringLiteral("/w/a\";Initial Catalog=/elsewhere;DefaultDir=/b/Data");
        QTest::newRow("blank at the ends") << QStringLiteral(" /w/Data ");
    }

    void valuesReadBack()
    {
        QFETCH(QString, folder);
        const QString s = BuildConnectionString(folder);
        QCOMPARE(connectionStringValue(s, QStringLiteral("DefaultDir")), folder);
        // The key is matched without regard to case.
        QCOMPARE(connectionStringValue(s, QStringLiteral("readonly")), QStringLiteral("False"));
        QCOMPARE(connectionStringValue(s, QStringLiteral("Deleted")), QStringLiteral("1"));
        // An absent key gives a null string.
        QCOMPARE(connectionStringValue(s, QStringLiteral("NoSuchKey")), QString());
        QCOMPARE(connectionStringValue(s, QStringLiteral("Initial Catalog")), folder);
        // Asked for read-only the way a caller does it, the folder still reads back whole.
        QString readOnly = s;
        // The match includes the closing quote, so it aims at the flag that ends the extended
        // properties.
        readOnly.replace(QStringLiteral("ReadOnly=False;\""), QStringLiteral("ReadOnly=True;\""));
        QCOMPARE(connectionStringValue(readOnly, QStringLiteral("DefaultDir")), folder);
        QCOMPARE(connectionStringValue(readOnly, QStringLiteral("ReadOnly")), QStringLiteral("True"));
    }

    // Strings of another shape are read piece by piece, as before.
    void otherStrings()
    {
        // Pieces are separated by a semicolon and a blank, and the blank before the key is
        // ignored.
        const QString s = QStringLiteral("DefaultDir=/opt/Data; ReadOnly=True");
        QCOMPARE(connectionStringValue(s, QStringLiteral("DefaultDir")), QStringLiteral("/opt/Data"));
        QCOMPARE(connectionStringValue(s, QStringLiteral("readonly")), QStringLiteral("True"));
        // An empty string gives a null value.
        QCOMPARE(connectionStringValue(QString(), QStringLiteral("DefaultDir")), QString());
    }
};

QTEST_GUILESS_MAIN(TestConnectionString)
#include "TestConnectionString.moc"
