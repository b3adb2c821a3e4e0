#include "data/ConnectionString.h"

#include <QTest>

class TestConnectionString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeString()
    {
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
    }

    void valuesReadBack()
    {
        QFETCH(QString, folder);
        const QString s = BuildConnectionString(folder);
        QCOMPARE(connectionStringValue(s, QStringLiteral("DefaultDir")), folder);
        QCOMPARE(connectionStringValue(s, QStringLiteral("readonly")), QStringLiteral("False"));
        QCOMPARE(connectionStringValue(s, QStringLiteral("Deleted")), QStringLiteral("1"));
        QCOMPARE(connectionStringValue(s, QStringLiteral("NoSuchKey")), QString());
    }
};

QTEST_GUILESS_MAIN(TestConnectionString)
#include "TestConnectionString.moc"
