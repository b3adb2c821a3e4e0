// Two copies of the program on one data folder: both append to Protocol.DBF at the same time
// through their own connections, in separate processes. The child is this program run again; it
// inserts its rows with ids of its own and prints each LOG_ID once its insert has returned. The
// parent then checks the file: nothing lost, nothing interleaved, the header's count matching the
// file's size, every row intact.
#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"
#include "tests/common/DbfRead.h"
#include "tests/common/IdWriter.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// The parent sets this in each writer's environment; main checks for it, and its presence makes a
// run of this program a writer instead of the test runner.
const char* const kChildVariable = "SCALES_SECOND_COPY_CHILD"; // "<folder>|<writer number>|<rows>"
// "<journal|products>|<folder>|<writer number>|<rows>": ids given by the program, not the writer
const char* const kIdChildVariable = "SCALES_SECOND_COPY_ID_CHILD";

// The values a writer gives its row number i, so the parent can check every field.
struct Expected
{
    // Unique across writers while rows stay below 100000: writer 3, row 7 gives 300007, and the
    // parent splits it back with /100000 and %100000.
    int logId;
    QString code;
    QString time;
    double mass;
    QString ur;
    qint64 quant;
    int operType;
};

// Depends only on writer and row, so the parent can rebuild every expected field from a LOG_ID
// read back from the file, without the child's output.
Expected expectedRow(int writer, int i)
{
    Expected e;
    e.logId = writer * 100000 + i;
    // The writer number padded to six digits: writer 3 gives "000003".
    e.code = QStringLiteral("%1").arg(writer, 6, 10, QLatin1Char('0'));
    // The hour comes from the writer, minutes and seconds from the row: writer 2, row 125 gives
    // "02:02:05".
    e.time = QStringLiteral("%1:%2:%3")
                 .arg(writer % 24, 2, 10, QLatin1Char('0'))
                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(i % 60, 2, 10, QLatin1Char('0'));
    // Writer 2, row 125 gives 2.125.
    e.mass = writer + i / 1000.0;
    // Writer 2, row 7 gives "2,007"; the same text goes into both WEIGHT_UR and WEIGHT_US.
    e.ur = QStringLiteral("%1,%2").arg(writer).arg(i, 3, 10, QLatin1Char('0'));
    // Writer 2, row 125 gives 2125.
    e.quant = qint64(writer) * 1000 + i;
    // Alternates: odd rows give 2, even rows give 1.
    e.operType = 1 + i % 2;
    return e;
}

// Parses "<folder>|<writer>|<rows>"; a missing field reads as 0, so an empty variable inserts
// nothing and exits 0. An AppError stops the writer with exit code 2 and its message on stderr,
// which the parent shows.
int runChild()
{
    const QStringList parts = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
    const int writer = parts.value(1).toInt();
    const int rows = parts.value(2).toInt();
    try {
        Database db(QStringLiteral("acMain"));
        db.setConnectionString(BuildConnectionString(parts.value(0)));
        db.open();
        // Rows start at 1, so row 0's LOG_ID (writer * 100000) is never written.
        for (int i = 1; i <= rows; ++i) {
            const Expected e = expectedRow(writer, i);
            db.exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, "
                                   "WEIGHT_UR, WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL)\r\n"
                                   "values (:LOG_ID, :PROD_CODE, :OPER_DATE, :OPER_TIME, :WEIGHT_TOT, :WEIGHT_UR, "
                                   ":WEIGHT_US, :QUANT, :WEIGHT_ACC, :OPER_TYPE, 0)"),
                    {{QStringLiteral("LOG_ID"), e.logId},
                     {QStringLiteral("PROD_CODE"), e.code},
                     {QStringLiteral("OPER_DATE"), QDate(2026, 12, 12)},
                     {QStringLiteral("OPER_TIME"), e.time},
                     {QStringLiteral("WEIGHT_TOT"), e.mass},
                     {QStringLiteral("WEIGHT_UR"), e.ur},
                     {QStringLiteral("WEIGHT_US"), e.ur},
                     {QStringLiteral("QUANT"), e.quant},
                     {QStringLiteral("WEIGHT_ACC"), 0.0005},
                     {QStringLiteral("OPER_TYPE"), e.operType}});
            // Every tenth row of its own is cancelled again: updates in place run between the others' appends.
            if (i % 10 == 0)
                db.exec(QStringLiteral("update Protocol.DBF set IS_CANCEL = 1 where LOG_ID = :LOG_ID"),
                        {{QStringLiteral("LOG_ID"), e.logId}});
            // Printed only after the insert (and any cancel) returned, so the parent counts only
            // appends that completed. The flush sends the line down the pipe at once, not held in
            // a buffer until exit.
            std::printf("written %d\n", e.logId);
            std::fflush(stdout);
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "writer %d: %s\n", writer, qPrintable(e.message()));
        return 2;
    }
    return 0;
}

// A copy weighing through the weighing window's journal statements, or adding products through
// the product editor's: the program gives each row its id.
int runIdChild()
{
    // Fields are mode, folder, writer number and rows; writeIds's return value becomes the
    // process's exit code.
    const QStringList parts = qEnvironmentVariable(kIdChildVariable).split(QLatin1Char('|'));
    return writeIds(parts.value(0), BuildConnectionString(parts.value(1)), parts.value(2).toInt(), parts.value(3).toInt());
}

// Starts the copies and gathers what each printed, prefixed by its writer number.
QList<QPair<int, QByteArray>> runCopies(const char* variable, const QString& argumentsBefore, int copies, int rows)
{
    // Every copy is started before any is waited on, so they all run at once.
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 1; w <= copies; ++w) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // argumentsBefore already holds the leading fields joined with '|', so a child sees e.g.
        // "journal|<folder>|3|150".
        env.insert(QString::fromLatin1(variable), QStringLiteral("%1|%2|%3").arg(argumentsBefore).arg(w).arg(rows));
        child->setProcessEnvironment(env);
        // No arguments: the environment variable alone selects the child's mode in main.
        child->start(QCoreApplication::applicationFilePath(), {});
        children.push_back(std::move(child));
    }
    QList<QPair<int, QByteArray>> lines;
    for (int w = 1; w <= copies; ++w) {
        QProcess& child = *children[size_t(w - 1)];
        // A timeout, crash or nonzero exit becomes one "failed" line for that copy, and its output
        // is dropped; the caller's check on that line reports it.
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            qWarning("copy %d: %s", w, child.readAllStandardError().constData());
            lines.append({w, QByteArray("failed")});
            continue;
        }
        // Lines are grouped per copy in copy order, not in the order they were printed; the empty
        // piece after the last newline is skipped.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                lines.append({w, line});
        }
    }
    return lines;
}

} // namespace

class TestSecondCopy : public QObject
{
    Q_OBJECT

private slots:
    void concurrentWriters_data();
    void concurrentWriters();
    void copiesWeighingAtOnce();
    void copiesAddingProductsAtOnce();
};

// Each case writes 800 rows in all, split over more or fewer processes.
void TestSecondCopy::concurrentWriters_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<int>("rows");
    QTest::newRow("two copies") << 2 << 400;
    QTest::newRow("four copies") << 4 << 200;
}

// Launches the writers like runCopies, but stops at the first copy that times out, crashes or
// fails.
void TestSecondCopy::concurrentWriters()
{
    QFETCH(int, writers);
    QFETCH(int, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Data"));
    TableDefs::createEmptyTables(folder);

    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 1; w <= writers; ++w) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("%1|%2|%3").arg(folder).arg(w).arg(rows));
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {});
        children.push_back(std::move(child));
    }
    QSet<int> reported;
    for (int w = 1; w <= writers; ++w) {
        QProcess& child = *children[size_t(w - 1)];
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("written "))
                reported.insert(line.mid(8).toInt());
        }
    }
    // Equal to writers * rows only if every row was reported and no two rows share an id.
    QCOMPARE(reported.size(), writers * rows);

    // The file itself: the header counts exactly the records the file holds, then the end marker.
    const QString path = QDir(folder).filePath(TableDefs::protocolFileName());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Reads n bytes little-endian from offset at: bytes 0x20 0x03 at offset 10 give 0x0320 = 800.
    const auto le = [&](int at, int n) {
        quint32 v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | quint8(bytes[at + k]);
        return v;
    };
    // dBASE header: the 32-bit record count at offset 4, the 16-bit header length at 8 and the
    // 16-bit record length at 10.
    const quint32 count = le(4, 4);
    const quint32 headerLength = le(8, 2);
    const quint32 recordLength = le(10, 2);
    QCOMPARE(count, quint32(writers * rows));
    // Header, the counted records, then exactly one end-marker byte: a torn or uncounted record
    // would change the size.
    QCOMPARE(quint32(bytes.size()), headerLength + count * recordLength + 1);
    QCOMPARE(quint8(bytes.back()), quint8(0x1A));
    // The first byte of each record is its deletion flag; a space marks a live record.
    for (quint32 r = 0; r < count; ++r)
        QCOMPARE(bytes[int(headerLength + r * recordLength)], ' '); // no record was deleted or torn

    // Through the real connection: every reported row once, with every value its writer gave it.
    Database db(QStringLiteral("check"));
    db.setConnectionString(BuildConnectionString(folder));
    db.open();
    QSqlQuery q = db.exec(QStringLiteral("select * from Protocol.DBF"));
    QSet<int> seen;
    while (q.next()) {
        const int logId = q.value(QStringLiteral("LOG_ID")).toInt();
        QVERIFY2(!seen.contains(logId), qPrintable(QStringLiteral("LOG_ID %1 twice").arg(logId)));
        seen.insert(logId);
        // A LOG_ID of 300007 yields writer 3, row 7.
        const Expected e = expectedRow(logId / 100000, logId % 100000);
        QCOMPARE(q.value(QStringLiteral("PROD_CODE")).toString(), e.code);
        QCOMPARE(q.value(QStringLiteral("OPER_DATE")).toString(), QStringLiteral("2026-12-12"));
        QCOMPARE(q.value(QStringLiteral("OPER_TIME")).toString(), e.time);
        QCOMPARE(q.value(QStringLiteral("WEIGHT_TOT")).toDouble(), e.mass);
        QCOMPARE(q.value(QStringLiteral("WEIGHT_UR")).toString(), e.ur);
        QCOMPARE(q.value(QStringLiteral("WEIGHT_US")).toString(), e.ur);
        QCOMPARE(q.value(QStringLiteral("QUANT")).toLongLong(), e.quant);
        QCOMPARE(q.value(QStringLiteral("OPER_TYPE")).toInt(), e.operType);
        // LOG_ID ends in the row's last digit, so logId % 10 == 0 picks exactly the rows runChild
        // cancelled.
        QCOMPARE(q.value(QStringLiteral("IS_CANCEL")).toInt(), logId % 10 == 0 ? 1 : 0);
    }
    // Every reported row is in the file and the file holds nothing else.
    QCOMPARE(seen, reported);
}

void TestSecondCopy::copiesWeighingAtOnce()
{
    // Four copies write weighings at the same moments: each row gets a LOG_ID of its own, and the
    // F8 of one copy cancels its own row only.
    constexpr int copies = 4;
    constexpr int rows = 150;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Data"));
    TableDefs::createEmptyTables(folder);
    // The copies run writeIds in journal mode; each output line is "<word> <id>".
    const auto lines = runCopies(kIdChildVariable, QStringLiteral("journal|") + folder, copies, rows);
    QSet<int> reported;
    QSet<int> cancelled;
    QMap<int, int> writerOf;
    for (const auto& [writer, line] : lines) {
        QVERIFY2(line != "failed", "a copy failed");
        // The id is the text after the first space.
        const int id = line.mid(line.indexOf(' ') + 1).toInt();
        if (line.startsWith("written ")) {
            QVERIFY2(!reported.contains(id), qPrintable(QStringLiteral("LOG_ID %1 given twice").arg(id)));
            reported.insert(id);
            // Recorded so the file's PROD_CODE, read as a number, can be checked against the copy
            // that reported the row.
            writerOf[id] = writer;
        } else if (line.startsWith("cancelled ")) {
            // Ids reported cancelled; IS_CANCEL must be 1 for exactly these, so a copy cancelling
            // another copy's row fails the check.
            cancelled.insert(id);
        }
    }
    QCOMPARE(reported.size(), copies * rows);

    Database db(QStringLiteral("check"));
    db.setConnectionString(BuildConnectionString(folder));
    db.open();
    QSqlQuery q = db.exec(QStringLiteral("select LOG_ID, PROD_CODE, IS_CANCEL from Protocol.DBF"));
    QSet<int> seen;
    while (q.next()) {
        const int id = q.value(0).toInt();
        QVERIFY2(!seen.contains(id), qPrintable(QStringLiteral("LOG_ID %1 twice in the file").arg(id)));
        seen.insert(id);
        QCOMPARE(q.value(1).toString().toInt(), writerOf.value(id));
        QCOMPARE(q.value(2).toInt(), cancelled.contains(id) ? 1 : 0);
    }
    QCOMPARE(seen, reported);
    // The external reader must also read the file and find every row.
    const DbfReadResult independent = readWithDbfread(QDir(folder).filePath(TableDefs::protocolFileName()));
    QVERIFY2(independent.ok, qPrintable(independent.error));
    QCOMPARE(independent.rows.size(), copies * rows);
}

void TestSecondCopy::copiesAddingProductsAtOnce()
{
    constexpr int copies = 4;
    constexpr int rows = 60;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Data"));
    TableDefs::createEmptyTables(folder);
    // Each output line here is "<word> <PROD_ID> <PROD_CODE>".
    const auto lines = runCopies(kIdChildVariable, QStringLiteral("products|") + folder, copies, rows);
    QMap<qint64, QString> reported; // PROD_ID -> PROD_CODE
    for (const auto& [writer, line] : lines) {
        QVERIFY2(line != "failed", "a copy failed");
        const QList<QByteArray> parts = line.split(' ');
        QCOMPARE(parts.size(), 3);
        const qint64 id = parts[1].toLongLong();
        // A PROD_ID handed out twice, whether within one copy or across copies, fails here.
        QVERIFY2(!reported.contains(id), qPrintable(QStringLiteral("PROD_ID %1 given twice").arg(id)));
        reported.insert(id, QString::fromLatin1(parts[2]));
    }
    QCOMPARE(reported.size(), copies * rows);

    Database db(QStringLiteral("check"));
    db.setConnectionString(BuildConnectionString(folder));
    db.open();
    QSqlQuery q = db.exec(QStringLiteral("select PROD_ID, PROD_CODE from Products.DBF"));
    QMap<qint64, QString> seen;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        QVERIFY2(!seen.contains(id), qPrintable(QStringLiteral("PROD_ID %1 twice in the file").arg(id)));
        seen.insert(id, q.value(1).toString());
    }
    // Equal maps mean the same ids, each with the code the copy reported for it.
    QCOMPARE(seen, reported);
}

int main(int argc, char** argv)
{
    // Checked before the writer variable; either child mode returns its own exit code and never
    // enters QTest.
    if (qEnvironmentVariableIsSet(kIdChildVariable)) {
        QCoreApplication app(argc, argv);
        return runIdChild();
    }
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    // No child variable set: this is the parent, which runs the tests and starts the children.
    QCoreApplication app(argc, argv);
    TestSecondCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSecondCopy.moc"
