// Ids read through the range index: max(LOG_ID), the weighing window's list from its first id,
// lookups and orders by an id give what a plain scan gives, read a run of records instead of the
// table, and stay right when a second process appends to or rewrites the file between statements.
#include "tests/common/FileBytes.h"
#include "tests/data/DataFixture.h"
#include "tests/data/Statements.h"

#include "app/AppError.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const kChildVariable = "SCALES_ID_RANGES_CHILD"; // "<folder>|<action>"

QByteArray padLeft(const QByteArray& b, int width)
{
    return QByteArray(width - b.size(), ' ') + b;
}

SqlParams weighing(const QVariant& logId, int quant)
{
    return params({{"LOG_ID", logId},
                   {"PROD_CODE", "000001"},
                   {"OPER_DATE", QDate(2024, 3, 15)},
                   {"OPER_TIME", "10:00:00"},
                   {"WEIGHT_TOT", 1.0},
                   {"WEIGHT_UR", "1"},
                   {"WEIGHT_US", "1"},
                   {"QUANT", quant},
                   {"WEIGHT_ACC", 0.5},
                   {"OPER_TYPE", 2}});
}

// A journal file of records with the given ids (an empty id is a record without one); QUANT
// holds the record number, so rows with equal ids can be told apart.
QByteArray journal(const QList<QByteArray>& ids, const QSet<int>& deleted = {})
{
    const auto f = TableDefs::protocolFields();
    QList<QByteArray> records;
    for (int i = 0; i < ids.size(); ++i) {
        records << rawRecord(
            f,
            {{"LOG_ID", ids[i]}, {"PROD_CODE", "000001"}, {"QUANT", QByteArray::number(i)}, {"IS_CANCEL", "0"}},
            deleted.contains(i));
    }
    return makeDbf(0xC9, f, records);
}

// Bytes the process has read through system calls so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

qlonglong scalar(Database& db, const QString& statement, const SqlParams& p = {})
{
    const auto rows = selectRows(db, statement, p);
    return rows.isEmpty() || rows[0][0].isNull() ? -1 : rows[0][0].toLongLong();
}

// Every read by id against the same read that SQL must answer by a scan ("LOG_ID + 0" is no
// column, so no index can serve it).
void compareWithScan(Database& db, const QList<qlonglong>& probes)
{
    QCOMPARE(scalar(db, Stmt::maxLogId), scalar(db, QStringLiteral("select max(LOG_ID + 0) from Protocol.DBF")));
    for (const char* order : {"asc", "desc"}) {
        const QString byIndex = QStringLiteral("select LOG_ID, QUANT from Protocol.DBF order by LOG_ID %1").arg(order);
        const QString byScan =
            QStringLiteral("select LOG_ID, QUANT from Protocol.DBF order by LOG_ID + 0 %1, QUANT").arg(order);
        auto indexed = selectRows(db, byIndex);
        const auto scanned = selectRows(db, byScan);
        QCOMPARE(indexed.size(), scanned.size());
        for (int i = 0; i < indexed.size(); ++i)
            QCOMPARE(indexed[i][0], scanned[i][0]); // the order of the ids; equal ids in any order
        std::sort(indexed.begin(), indexed.end(), [](const QVariantList& a, const QVariantList& b) {
            return a[1].toLongLong() < b[1].toLongLong();
        });
        auto sortedScan = scanned;
        std::sort(sortedScan.begin(), sortedScan.end(), [](const QVariantList& a, const QVariantList& b) {
            return a[1].toLongLong() < b[1].toLongLong();
        });
        QCOMPARE(indexed, sortedScan);
    }
    for (qlonglong id : probes) {
        const SqlParams p = params({{"id", id}});
        QCOMPARE(
            selectRows(db, QStringLiteral("select QUANT from Protocol.DBF where LOG_ID = :id order by QUANT"), p),
            selectRows(db, QStringLiteral("select QUANT from Protocol.DBF where LOG_ID + 0 = :id order by QUANT"), p));
        const auto listed = selectRows(db, Stmt::qryProtocol, params({{"LOG_ID", id}}));
        const auto scanned = selectRows(db,
                                        QStringLiteral("select * from Protocol.DBF where (LOG_ID + 0 >= :LOG_ID) and "
                                                       "(IS_CANCEL = 0) order by LOG_ID + 0 desc, QUANT"),
                                        params({{"LOG_ID", id}}));
        QCOMPARE(listed.size(), scanned.size());
        for (int i = 0; i < listed.size(); ++i)
            QCOMPARE(listed[i][0], scanned[i][0]);
        QCOMPARE(selectRows(db,
                            QStringLiteral("select QUANT from Protocol.DBF where LOG_ID > :a and LOG_ID <= :b "
                                           "order by QUANT"),
                            params({{"a", id - 150}, {"b", id}})),
                 selectRows(db,
                            QStringLiteral("select QUANT from Protocol.DBF where LOG_ID + 0 > :a and LOG_ID + 0 <= :b "
                                           "order by QUANT"),
                            params({{"a", id - 150}, {"b", id}})));
    }
}

// ---- the second process ----------------------------------------------------------------------

// Overwrites the LOG_ID field of one record in place (or marks the record deleted), as another
// program would: the file keeps its size and its record count.
void rewriteId(const QString& path, int record, const QByteArray& id, bool deleteIt = false)
{
    const QByteArray file = readFileBytes(path);
    const int headerLength = uchar(file[8]) | uchar(file[9]) << 8;
    const int recordLength = uchar(file[10]) | uchar(file[11]) << 8;
    int offset = 1;
    for (int d = 32; d < headerLength && file[d] != '\r'; d += 32) {
        if (file.mid(d, 11).startsWith("LOG_ID\0"))
            break;
        offset += uchar(file[d + 16]);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        qFatal("cannot rewrite %s", qPrintable(path));
    const qint64 at = headerLength + qint64(record) * recordLength;
    if (deleteIt) {
        f.seek(at);
        f.write("*", 1);
    } else {
        f.seek(at + offset);
        f.write(padLeft(id, 10));
    }
}

int runChild()
{
    const QStringList parts = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
    const QString folder = parts.value(0);
    const QString action = parts.value(1);
    const QString protocol = QDir(folder).filePath(QStringLiteral("Protocol.DBF"));
    try {
        if (action == QLatin1String("append")) {
            // A second copy of the program writes three weighings.
            Database db(QStringLiteral("second"));
            db.setConnectionString(BuildConnectionString(folder));
            db.open();
            const qlonglong max = scalar(db, Stmt::maxLogId);
            for (int i = 1; i <= 3; ++i)
                db.exec(Stmt::comInsProt, weighing(max + i, 9000 + i));
        } else if (action == QLatin1String("cancel")) {
            Database db(QStringLiteral("second"));
            db.setConnectionString(BuildConnectionString(folder));
            db.open();
            db.exec(Stmt::comUpdProt, params({{"LOG_ID", 298}}));
        } else if (action == QLatin1String("raise")) {
            rewriteId(protocol, 10, "5000");
        } else if (action == QLatin1String("lower")) {
            rewriteId(protocol, 299, "3");
        } else if (action == QLatin1String("delete")) {
            rewriteId(protocol, 299, {}, true);
        } else if (action == QLatin1String("clear")) {
            rewriteId(protocol, 299, "");
        } else if (action == QLatin1String("replace")) {
            QList<QByteArray> ids;
            for (int i = 0; i < 50; ++i)
                ids << QByteArray::number(1000 + i);
            const QString other = QDir(folder).filePath(QStringLiteral("other.dbf"));
            writeFileBytes(other, journal(ids));
            if (::rename(QFile::encodeName(other).constData(), QFile::encodeName(protocol).constData()) != 0)
                return 3;
        } else {
            return 2;
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

class TestIdRanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { std::setlocale(LC_ALL, ""); }

    // Journals as they come, then writes through the connection that keep the built index
    // current: every read by id agrees with a scan.
    void agreesWithScan_data()
    {
        QTest::addColumn<QList<QByteArray>>("ids");
        QTest::addColumn<QSet<int>>("deleted");
        QList<QByteArray> inOrder, withGaps, shuffled, repeated;
        QSet<int> gone;
        QRandomGenerator rng(42);
        for (int i = 0; i < 1000; ++i) {
            inOrder << QByteArray::number(i + 1);
            withGaps << (i % 97 == 5 ? QByteArray() : i % 50 == 0 ? QByteArray("x1") : QByteArray::number(3 * i + 7));
            if (i % 13 == 0)
                gone << i;
            shuffled << QByteArray::number(rng.bounded(5000));
            repeated << QByteArray::number(i / 300 + 1);
        }
        QTest::newRow("ids in order") << inOrder << QSet<int>();
        QTest::newRow("ids in order, empty, unreadable and deleted") << withGaps << gone;
        QTest::newRow("ids in no order") << shuffled << QSet<int>();
        QTest::newRow("few ids, each many times") << repeated << QSet<int>();
        QTest::newRow("empty journal") << QList<QByteArray>() << QSet<int>();
    }

    void agreesWithScan()
    {
        QFETCH(QList<QByteArray>, ids);
        QFETCH(QSet<int>, deleted);
        DataFixture fx;
        writeFileBytes(fx.protocol(), journal(ids, deleted));
        auto db = fx.open();
        const QList<qlonglong> probes {-5, 0, 1, 7, 300, 301, 999, 1000, 2500, 3003, 4999, 1000000};
        compareWithScan(*db, probes);
        if (QTest::currentTestFailed())
            return;

        // Writes after the index was built: appends (one without an id), ids changed in place,
        // a cancelled row, deletions.
        QRandomGenerator rng(7);
        const qlonglong max = std::max<qlonglong>(0, scalar(*db, Stmt::maxLogId));
        for (int i = 1; i <= 40; ++i)
            db->exec(Stmt::comInsProt, weighing(i == 20 ? QVariant(QMetaType(QMetaType::Int)) : max + i, 2000 + i));
        if (!ids.isEmpty()) {
            for (int step = 0; step < 15; ++step) {
                const qlonglong id = rng.bounded(ids.size() + 40);
                db->exec(QStringLiteral("update Protocol.DBF set LOG_ID = :n where LOG_ID = :id"),
                         params({{"n", rng.bounded(6000)}, {"id", id}}));
                db->exec(QStringLiteral("delete from Protocol.DBF where LOG_ID = :id"), params({{"id", id + 3}}));
                db->exec(Stmt::comUpdProt, params({{"LOG_ID", id + 5}}));
            }
        }
        compareWithScan(*db, probes + QList<qlonglong> {max + 1, max + 20, max + 40, max + 41});
    }

    // The weighing window's statements read a run of records, not the table: a journal of
    // 100,000 rows (9 MB) is read once to build the index, then each statement reads a few kB.
    void idsReadWithoutTheTable()
    {
        if (bytesRead() < 0)
            QSKIP("no /proc/self/io here");
        DataFixture fx;
        QList<QByteArray> ids;
        for (int i = 0; i < 100000; ++i)
            ids << QByteArray::number(i + 1);
        writeFileBytes(fx.protocol(), journal(ids));
        auto db = fx.open();
        QCOMPARE(scalar(*db, Stmt::maxLogId), 100000);

        const qint64 before = bytesRead();
        for (int i = 1; i <= 10; ++i) {
            const qlonglong next = scalar(*db, Stmt::maxLogId) + 1;
            QCOMPARE(next, 100000 + i);
            db->exec(Stmt::comInsProt, weighing(next, i));
            QCOMPARE(selectRows(*db, Stmt::qryProtocol, params({{"LOG_ID", 100001}})).size(), i);
            db->exec(Stmt::comDetUpd, params({{"IS_CANCEL", 1}, {"LOG_ID", 50000 + i}}));
        }
        const qint64 read = bytesRead() - before;
        QVERIFY2(read < 2 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        QCOMPARE(scalar(*db, QStringLiteral("select count(*) from Protocol.DBF where IS_CANCEL = 1")), 10);
    }

    // A second process writes between the program's statements: a second copy appends or
    // cancels, another program changes an id in place, deletes or clears the greatest, or
    // replaces the file. The program's next statements see the file as it is now.
    void anotherProcessWrites_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<qlonglong>("maxAfter");
        QTest::addColumn<int>("listedAfter"); // rows of the list from id 290
        QTest::newRow("second copy appends") << "append" << 303LL << 14;
        QTest::newRow("second copy cancels") << "cancel" << 300LL << 10;
        QTest::newRow("an id raised in place") << "raise" << 5000LL << 12;
        QTest::newRow("the greatest id lowered in place") << "lower" << 299LL << 10;
        QTest::newRow("the greatest row deleted") << "delete" << 299LL << 10;
        QTest::newRow("the greatest id cleared") << "clear" << 299LL << 10;
        QTest::newRow("file replaced") << "replace" << 1049LL << 50;
    }

    void anotherProcessWrites()
    {
        QFETCH(QString, action);
        QFETCH(qlonglong, maxAfter);
        QFETCH(int, listedAfter);
        DataFixture fx;
        QList<QByteArray> ids;
        for (int i = 1; i <= 290; ++i)
            ids << QByteArray::number(i);
        writeFileBytes(fx.protocol(), journal(ids));
        auto db = fx.open();
        for (int i = 291; i <= 300; ++i) {
            const qlonglong next = scalar(*db, Stmt::maxLogId) + 1;
            QCOMPARE(next, i);
            db->exec(Stmt::comInsProt, weighing(next, i));
        }
        QCOMPARE(selectRows(*db, Stmt::qryProtocol, params({{"LOG_ID", 290}})).size(), 11);

        // The other process's write lands in a later tick of the file system's clock.
        QThread::msleep(30);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), fx.folder + QLatin1Char('|') + action);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

        QCOMPARE(scalar(*db, Stmt::maxLogId), maxAfter);
        QCOMPARE(selectRows(*db, Stmt::qryProtocol, params({{"LOG_ID", 290}})).size(), listedAfter);
        compareWithScan(*db, {3, 10, 11, 290, 298, 299, 300, 301, 303, 1000, 1049, 5000});
        if (QTest::currentTestFailed())
            return;
        // The program writes on from the maximum it sees now.
        db->exec(Stmt::comInsProt, weighing(maxAfter + 1, 7777));
        QCOMPARE(scalar(*db, Stmt::maxLogId), maxAfter + 1);
        QCOMPARE(selectRows(*db, Stmt::qryProtocol, params({{"LOG_ID", maxAfter + 1}})).size(), 1);
        compareWithScan(*db, {maxAfter, maxAfter + 1});
    }

    // The statements the windows run on ids go through the range index.
    void plans_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("index"); // PlanRange + column * 4 + order
        QTest::newRow("max(LOG_ID)") << Stmt::maxLogId << "INDEX 65538";
        QTest::newRow("journal list") << Stmt::qryProtocol << "INDEX 65538";
        QTest::newRow("cancel by LOG_ID") << Stmt::comUpdProt << "INDEX 65536";
        QTest::newRow("max(PROD_ID)") << Stmt::maxProdId << "INDEX 65538";
        QTest::newRow("update by PROD_ID") << Stmt::comUpdProdUnitW << "INDEX 65536";
    }

    void plans()
    {
        QFETCH(QString, statement);
        QFETCH(QString, index);
        DataFixture fx;
        QList<QByteArray> ids;
        for (int i = 1; i <= 500; ++i)
            ids << QByteArray::number(i);
        writeFileBytes(fx.protocol(), journal(ids));
        auto db = fx.open();
        QStringList plan;
        QSqlQuery q = db->exec(QStringLiteral("explain query plan ") + statement,
                               statement.contains(QLatin1String(":LOG_ID")) ? params({{"LOG_ID", 5}}) : SqlParams {});
        while (q.next())
            plan << q.value(3).toString();
        QVERIFY2(plan.join(' ').contains(index), qPrintable(plan.join(QLatin1String(" / "))));
        QVERIFY2(!plan.join(' ').contains(QLatin1String("TEMP B-TREE")), qPrintable(plan.join(QLatin1String(" / "))));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QCoreApplication app(argc, argv);
    TestIdRanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestIdRanges.moc"
