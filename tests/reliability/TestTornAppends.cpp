// An append that fails or is cut short never leaves a row that a reader sees. A failed append
// puts the file back byte for byte; bytes left after the counted records by a killed program are
// cut off, and the end marker restored, by the next program that opens the table for writing.
// Every case is also read with python3-dbfread, which reads records up to the end marker as
// other dBASE tools do.
#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/DbfFile.h"
#include "data/TableDefs.h"
#include "tests/common/DbfRead.h"
#include "tests/common/FileBytes.h"
#include "tests/common/FullDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kInsert = QStringLiteral(
    "insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, WEIGHT_US, QUANT, "
    "WEIGHT_ACC, OPER_TYPE, IS_CANCEL) values (:LOG_ID, '000001', '2026-12-12', '10:00:00', 1.5, '0.125', '0.125', "
    ":LOG_ID, 0.0005, 2, 0)");

void insertRow(Database& db, int logId)
{
    db.exec(kInsert, {{QStringLiteral("LOG_ID"), logId}});
}

int countRows(Database& db)
{
    QSqlQuery q = db.exec(QStringLiteral("select count(*) from Protocol.DBF"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The LOG_IDs python3-dbfread lists, in file order.
QStringList independentIds(const QString& path)
{
    const DbfReadResult read = readWithDbfread(path);
    if (!read.ok)
        qWarning("%s", qPrintable(read.error));
    return read.ok ? read.column(QStringLiteral("LOG_ID")) : QStringList {QStringLiteral("unreadable")};
}

QStringList ids(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

class TestTornAppends : public QObject
{
    Q_OBJECT

private slots:
    void failedAppendLeavesFileAsItWas_data();
    void failedAppendLeavesFileAsItWas();
    void uncountedBytesAreCutOff_data();
    void uncountedBytesAreCutOff();
    void busyFileIsLeftToItsWriter();
};

void TestTornAppends::failedAppendLeavesFileAsItWas_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a file size limit
    QTest::addColumn<int>("room"); // bytes the limit leaves after the file's end
    QTest::newRow("full file system") << true << 0;
    QTest::newRow("size limit, half a record") << false << 40;
    QTest::newRow("size limit, the record but not the end marker") << false << 0; // set below
}

void TestTornAppends::failedAppendLeavesFileAsItWas()
{
    QFETCH(bool, fullFileSystem);
    QFETCH(int, room);
    std::unique_ptr<SmallFileSystem> disk;
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    if (fullFileSystem) {
        disk = std::make_unique<SmallFileSystem>(64);
        if (!disk->isMounted())
            QSKIP(qPrintable("a file system of its own is needed here: " + disk->error()));
        folder = disk->filePath(QStringLiteral("Data"));
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->filePath(QStringLiteral("Data"));
    }
    TableDefs::createEmptyTables(folder);
    const QString path = QDir(folder).filePath(TableDefs::protocolFileName());
    Database db(QStringLiteral("writer"));
    db.setConnectionString(BuildConnectionString(folder));
    db.open();
    insertRow(db, 1);
    insertRow(db, 2);

    std::unique_ptr<FileSizeLimit> limit;
    if (fullFileSystem) {
        QVERIFY(disk->fillBlocks() > 0);
    } else {
        DbfFile probe;
        probe.open(path, false);
        if (room == 0)
            room = probe.recordLength(); // the record fits, its end marker does not
        limit = std::make_unique<FileSizeLimit>(QFileInfo(path).size() + room);
        QVERIFY(limit->isSet());
    }
    // On the full file system the rows fit until the file's last block is used up.
    int next = 3;
    QByteArray before;
    QString error;
    for (; next < 1000 && error.isEmpty(); ++next) {
        before = readFileBytes(path);
        try {
            insertRow(db, next);
        } catch (const AppError& e) {
            error = e.message();
        }
    }
    --next;
    QVERIFY2(!error.isEmpty(), "no insert failed");
    QVERIFY2(error.contains(QStringLiteral("Protocol.DBF")), qPrintable(error));
    qInfo("%s", qPrintable(error));
    QCOMPARE(readFileBytes(path), before);
    QCOMPARE(quint8(before.back()), quint8(0x1A));
    QCOMPARE(independentIds(path), ids(1, next - 1));
    QCOMPARE(countRows(db), next - 1);

    // A second connection opens the table as it was; once there is room again the row goes in.
    limit.reset();
    if (disk)
        disk->freeBlocks();
    insertRow(db, next);
    Database other(QStringLiteral("reader"));
    other.setConnectionString(BuildConnectionString(folder));
    other.open();
    QCOMPARE(countRows(other), next);
    QCOMPARE(independentIds(path), ids(1, next));
}

void TestTornAppends::uncountedBytesAreCutOff_data()
{
    QTest::addColumn<QString>("tail"); // what follows the two counted records
    QTest::addColumn<bool>("writable");
    for (bool writable : {true, false}) {
        const char* how = writable ? "opened for writing" : "opened read-only";
        for (const char* tail : {"a whole record and its marker", "a whole record", "half a record", "nothing"})
            QTest::addRow("%s, %s", tail, how) << QString::fromLatin1(tail) << writable;
    }
}

void TestTornAppends::uncountedBytesAreCutOff()
{
    QFETCH(QString, tail);
    QFETCH(bool, writable);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Data"));
    TableDefs::createEmptyTables(folder);
    const QString path = QDir(folder).filePath(TableDefs::protocolFileName());
    QByteArray clean;
    QByteArray third; // the bytes of a third record
    {
        Database db(QStringLiteral("setup"));
        db.setConnectionString(BuildConnectionString(folder));
        db.open();
        insertRow(db, 1);
        insertRow(db, 2);
        clean = readFileBytes(path);
        insertRow(db, 3);
        third = readFileBytes(path).mid(clean.size() - 1);
        third.chop(1);
    }
    // The state a program killed inside its append leaves: the header still counts two records.
    QByteArray torn = clean.left(clean.size() - 1);
    if (tail == QLatin1String("a whole record and its marker"))
        torn += third + '\x1A';
    else if (tail == QLatin1String("a whole record"))
        torn += third;
    else if (tail == QLatin1String("half a record"))
        torn += third.left(third.size() / 2);
    writeFileBytes(path, torn);
    if (tail.startsWith(QLatin1String("a whole record")))
        QCOMPARE(independentIds(path), ids(1, 3)); // the reader does list it: the fault this guards against

    DbfFile file;
    file.open(path, writable);
    QCOMPARE(file.recordCount(), qint64(2));
    if (!writable) {
        QCOMPARE(readFileBytes(path), torn); // a reader never writes
        return;
    }
    QCOMPARE(readFileBytes(path), clean);
    QCOMPARE(independentIds(path), ids(1, 2));
    file.close();

    // Through the program's connection the next row takes the freed place.
    Database db(QStringLiteral("after"));
    db.setConnectionString(BuildConnectionString(folder));
    db.open();
    insertRow(db, 3);
    QCOMPARE(countRows(db), 3);
    QCOMPARE(independentIds(path), ids(1, 3));
}

void TestTornAppends::busyFileIsLeftToItsWriter()
{
    // Bytes after the counted records while another writer holds the lock are its append in
    // progress: an open for writing must not cut them off.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Data"));
    TableDefs::createEmptyTables(folder);
    const QString path = QDir(folder).filePath(TableDefs::protocolFileName());
    QByteArray clean;
    {
        Database db(QStringLiteral("setup"));
        db.setConnectionString(BuildConnectionString(folder));
        db.open();
        insertRow(db, 1);
        clean = readFileBytes(path);
    }
    DbfFile writer;
    writer.open(path, true);
    writer.lockForWrite();
    const QByteArray inProgress = clean.left(clean.size() - 1) + QByteArray(20, ' ');
    writeFileBytes(path, inProgress);
    DbfFile other;
    other.open(path, true); // waits for the lock, then leaves the file alone
    QCOMPARE(readFileBytes(path), inProgress);
    writer.unlock();
    DbfFile later;
    later.open(path, true);
    QCOMPARE(readFileBytes(path), clean);
}

QTEST_GUILESS_MAIN(TestTornAppends)
#include "TestTornAppends.moc"
