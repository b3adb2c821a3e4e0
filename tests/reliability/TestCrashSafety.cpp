// Crashes and a full disk never cost a weighing that was shown as written, and never leave a
// journal that does not open.
//
// The child is this program run again, on a data folder of its own: either the weighing window
// against an in-process scale simulator on a pseudo-terminal (a final result on every poll), or
// the window's journal statements in a tight loop, so that many kills land inside a write. It
// prints each LOG_ID once the insert has returned. The parent kills it with SIGKILL at a random
// moment and then opens both tables through the program's own connection.
#include "WeighingFixture.h"

#include "app/AppError.h"
#include "app/MsgBox.h"
#include "data/ConnectionString.h"
#include "data/TableDefs.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/common/DbfRead.h"
#include "weighing/ProtocolJournal.h"
#include "weighing/fProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

const char* const kChildVariable = "SCALES_CRASH_SAFETY_CHILD"; // "window|<folder>" or "journal|<folder>"

int runWindowChild(const QString& folder)
{
    WeighingRig rig(folder);
    if (!rig.ok()) {
        std::fprintf(stderr, "child: %s\n", qPrintable(rig.error()));
        return 2;
    }
    rig.currentRow = 0;
    int pieces = 1;
    QObject::connect(&rig.sim, &ScaleSimulator::requestReceived, &rig.sim, [&](int code) {
        if (code != 4)
            return;
        rig.sim.Model().PlacePieces(pieces++);
        rig.sim.Model().NewWeighing = true;
        rig.sim.Model().Final = true;
    });
    TfrmProcess w(rig.context);
    QObject::connect(w.qryProtocol, &QAbstractItemModel::modelReset, &w, [&] {
        if (w.qryProtocol->rowCount() == 0)
            return;
        std::printf("written %d\n", w.qryProtocol->value(0, QStringLiteral("LOG_ID")).toInt());
        std::fflush(stdout);
    });
    w.StartWeighing(false, 1);
    return 0;
}

int runJournalChild(const QString& folder)
{
    try {
        Database db(QStringLiteral("acMain"));
        db.setConnectionString(BuildConnectionString(folder));
        db.open();
        ProtocolJournal journal(db);
        journal.open();
        for (qint64 quant = 1;; ++quant) {
            ProtocolJournal::Row row;
            row.ProdCode = QStringLiteral("000001");
            row.OperDate = QDate::currentDate();
            row.OperTime = ProtocolJournal::timeText(QTime::currentTime());
            row.WeightTot = 0.125 * double(quant % 800 + 1); // exact in binary and in four decimals
            row.WeightUR = QStringLiteral("12.345");
            row.WeightUS = QStringLiteral("12.345");
            row.Quant = quant;
            row.WeightAcc = 0.0005;
            row.OperType = 1;
            const int id = journal.insert(row);
            std::printf("written %d\n", id);
            std::fflush(stdout);
            if (id % 5 == 0) { // the operator's F8: an update in place
                journal.cancel(id);
                std::printf("cancelled %d\n", id);
                std::fflush(stdout);
            }
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "child: %s\n", qPrintable(e.message()));
        return 2;
    }
}

// What the children of one data folder have reported.
struct Slot
{
    QString folder;
    QSet<int> written;
    QSet<int> cancelled;
};

quint32 le(const QByteArray& bytes, int at, int n)
{
    quint32 v = 0;
    for (int k = n - 1; k >= 0; --k)
        v = v << 8 | quint8(bytes[at + k]);
    return v;
}

// The header counts no more records than the file holds, and every counted record is a whole one.
void verifyFileBytes(const QString& path, int expectedRows)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() >= 32);
    const quint32 count = le(bytes, 4, 4);
    const quint32 headerLength = le(bytes, 8, 2);
    const quint32 recordLength = le(bytes, 10, 2);
    QCOMPARE(int(count), expectedRows);
    QVERIFY(quint32(bytes.size()) >= headerLength + count * recordLength);
    for (quint32 r = 0; r < count; ++r)
        QCOMPARE(bytes[int(headerLength + r * recordLength)], ' ');
}

// An independent reader (python3-dbfread, which reads up to the end marker whatever the header
// counts) lists exactly the rows the program lists, and no torn row after them.
void verifyIndependently(const QString& path, const QList<int>& programIds)
{
    const DbfReadResult read = readWithDbfread(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    QList<int> ids;
    for (const QString& id : read.column(QStringLiteral("LOG_ID")))
        ids.append(id.toInt());
    QCOMPARE(ids, programIds);
}

// Whether the file holds anything but the counted records and the end marker after them.
bool hasUncountedBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 32)
        return false;
    const qint64 end = qint64(le(bytes, 8, 2)) + qint64(le(bytes, 4, 4)) * qint64(le(bytes, 10, 2));
    return bytes.size() != end + 1 || quint8(bytes.back()) != 0x1A;
}

int g_tornEnds = 0; // kills that left bytes after the counted records

// Both tables open through the program's connection; every reported row is there once and whole.
void verifySlot(const Slot& slot)
{
    g_tornEnds += hasUncountedBytes(QDir(slot.folder).filePath(TableDefs::protocolFileName()));
    static int connection = 0;
    Database db(QStringLiteral("check%1").arg(++connection));
    db.setConnectionString(BuildConnectionString(slot.folder));
    try {
        db.open();
    } catch (const AppError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(db.isReadWrite());
    QSqlQuery products = db.exec(QStringLiteral("select count(*) from Products.DBF where PROD_CODE = '000001'"));
    QVERIFY(products.next());
    QCOMPARE(products.value(0).toInt(), 1);

    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QSqlQuery q = db.exec(QStringLiteral("select * from Protocol.DBF"));
    QSet<int> seen;
    QList<int> inOrder;
    while (q.next()) {
        const int id = q.value(QStringLiteral("LOG_ID")).toInt();
        QVERIFY2(id > 0 && !seen.contains(id), qPrintable(QString::number(id)));
        seen.insert(id);
        inOrder.append(id);
        QCOMPARE(q.value(QStringLiteral("PROD_CODE")).toString(), QStringLiteral("000001"));
        QVERIFY(!q.value(QStringLiteral("OPER_DATE")).isNull());
        QVERIFY(time.match(q.value(QStringLiteral("OPER_TIME")).toString()).hasMatch());
        QVERIFY(q.value(QStringLiteral("WEIGHT_TOT")).toDouble() > 0);
        QCOMPARE(q.value(QStringLiteral("WEIGHT_UR")).toString(), QStringLiteral("12.345"));
        QVERIFY(q.value(QStringLiteral("QUANT")).toLongLong() > 0);
        QCOMPARE(q.value(QStringLiteral("OPER_TYPE")).toInt(), 1);
        const int cancel = q.value(QStringLiteral("IS_CANCEL")).toInt();
        QVERIFY(cancel == 0 || cancel == 1);
        if (slot.cancelled.contains(id))
            QCOMPARE(cancel, 1);
    }
    for (int id : slot.written)
        QVERIFY2(seen.contains(id), qPrintable(QStringLiteral("row %1 was reported but is not in the file").arg(id)));
    verifyFileBytes(QDir(slot.folder).filePath(TableDefs::protocolFileName()), int(seen.size()));
    // The connection above opened the table for writing, which cuts off what a kill left after
    // the counted records.
    verifyIndependently(QDir(slot.folder).filePath(TableDefs::protocolFileName()), inOrder);
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
    void fullDisk();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    std::vector<Slot> m_slots;
    QRandomGenerator m_random;
    int m_kills = 0;
    int m_killsAfterRows = 0;
    int m_rows = 0;
};

void TestCrashSafety::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (int s = 0; s < 4; ++s) {
        Slot slot;
        slot.folder = QDir(m_dir.path()).filePath(QStringLiteral("Data%1").arg(s));
        TableDefs::createEmptyTables(slot.folder);
        Database db(QStringLiteral("setup%1").arg(s));
        db.setConnectionString(BuildConnectionString(slot.folder));
        db.open();
        db.exec(QStringLiteral("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                               "PROD_UWACC) values (1, '000001', 'Болт', '12.345', '12.345', 0.0005)"));
        m_slots.push_back(slot);
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    m_random.seed(seed);
    qInfo("seed %u", seed);
}

void TestCrashSafety::killedAtRandomMoments_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rounds"); // each round kills one child on every data folder
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    // In batches, so that each stays well inside the per-function time limit of the test run.
    // The window: any moment from its start-up through the model wait to the stream of rows.
    for (int batch = 1; batch <= 5; ++batch)
        QTest::addRow("weighing window, batch %d", batch) << "window" << 5 << 200 << 2600;
    // The journal statements alone: most kills land inside an insert or an update.
    for (int batch = 1; batch <= 3; ++batch)
        QTest::addRow("journal writes, batch %d", batch) << "journal" << 10 << 20 << 400;
}

void TestCrashSafety::killedAtRandomMoments()
{
    QFETCH(QString, mode);
    QFETCH(int, rounds);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> children;
        std::vector<std::pair<qint64, size_t>> deadlines;
        QElapsedTimer clock;
        clock.start();
        for (size_t s = 0; s < m_slots.size(); ++s) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildVariable), mode + QLatin1Char('|') + m_slots[s].folder);
            child->setProcessEnvironment(env);
            child->start(QCoreApplication::applicationFilePath(), {});
            QVERIFY2(child->waitForStarted(5000), qPrintable(child->errorString()));
            deadlines.emplace_back(clock.elapsed() + m_random.bounded(minMs, maxMs), s);
            children.push_back(std::move(child));
        }
        std::sort(deadlines.begin(), deadlines.end());
        for (const auto& [deadline, s] : deadlines) {
            QProcess& child = *children[s];
            if (clock.elapsed() < deadline)
                QTest::qWait(int(deadline - clock.elapsed()));
            QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
            child.kill(); // SIGKILL
            QVERIFY(child.waitForFinished(5000));
            ++m_kills;
            bool rows = false;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("written ")) {
                    m_slots[s].written.insert(line.mid(8).toInt());
                    rows = true;
                    ++m_rows;
                } else if (line.startsWith("cancelled ")) {
                    m_slots[s].cancelled.insert(line.mid(10).toInt());
                }
            }
            m_killsAfterRows += rows;
            verifySlot(m_slots[s]);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TestCrashSafety::fullDisk()
{
    // The file size limit stands in for a full disk: a write past it fails with EFBIG, which is
    // what the program meets on a full file system (ENOSPC) too. The process is told to ignore
    // SIGXFSZ, as it would otherwise be ended.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    rig.addExampleProduct();
    TfrmProcess w(rig.context);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &saved); });
    QString status;
    QList<MsgBox::Record> boxes;
    QTimer::singleShot(0, &w, [&] {
        [&] {
            QVERIFY(QTest::qWaitFor([&] { return rig.sim.Model().Requests[4] >= 1; }, 20000));
            rig.sim.Model().PlacePieces(10);
            rig.sim.Model().Final = true;
            QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));

            // Room for half a record more.
            const qint64 size = QFileInfo(rig.protocolPath()).size();
            struct rlimit tight = saved;
            tight.rlim_cur = rlim_t(size + 40);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
            rig.sim.Model().PlacePieces(20);
            rig.sim.Model().NewWeighing = true;
            rig.sim.Model().Final = true;
            QVERIFY(QTest::qWaitFor(
                [&] { return w.statusLine().startsWith(QStringLiteral("Результат взвешивания не записан")); }, 10000));
            status = w.statusLine();
            boxes = MsgBox::records();
            // The program goes on: the scale is still polled and the file still holds one whole row.
            const int polls = rig.sim.Model().Requests[4];
            QVERIFY(QTest::qWaitFor([&] { return rig.sim.Model().Requests[4] >= polls + 3; }, 10000));
            verifyFileBytes(rig.protocolPath(), 1);
            // No half-written second row for other readers either (read before any program
            // opens the table again, which would cut it off).
            verifyIndependently(rig.protocolPath(), {w.qryProtocol->value(0, QStringLiteral("LOG_ID")).toInt()});
            Database other(QStringLiteral("fullDiskCheck"));
            other.setConnectionString(BuildConnectionString(rig.dataFolder()));
            other.open();
            QSqlQuery q = other.exec(QStringLiteral("select count(*), max(QUANT) from Protocol.DBF"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QCOMPARE(q.value(1).toInt(), 10);

            // Room again: the result that waited is written.
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
            QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 2; }, 10000));
        }();
        w.btnExitClick();
    });
    w.StartWeighing(false, 2);
    QVERIFY(!w.isVisible());
    qInfo("full disk: status \"%s\"", qPrintable(status));
    QVERIFY(status.contains(QStringLiteral("Protocol.DBF")));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::Error);
    QCOMPARE(boxes[0].text, status);
    const QList<DiskRecord> disk = rig.journalOnDisk();
    QCOMPARE(disk.size(), 2);
    QCOMPARE(disk[0].fields.value(QStringLiteral("QUANT")), QStringLiteral("10"));
    QCOMPARE(disk[1].fields.value(QStringLiteral("QUANT")), QStringLiteral("20"));
    verifyFileBytes(rig.protocolPath(), 2);
    verifyIndependently(rig.protocolPath(),
                        {disk[0].fields.value(QStringLiteral("LOG_ID")).toInt(),
                         disk[1].fields.value(QStringLiteral("LOG_ID")).toInt()});
    MsgBox::takeRecords();
}

void TestCrashSafety::cleanupTestCase()
{
    qInfo("%d kills, %d of them after rows were reported; %d rows reported, all found whole; %d left bytes after "
          "the counted records, cut off by the next open",
          m_kills,
          m_killsAfterRows,
          m_rows,
          g_tornEnds);
    QVERIFY(m_kills >= 200);
}

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable(kChildVariable);
    if (!child.isEmpty()) {
        const QString mode = child.section(QLatin1Char('|'), 0, 0);
        const QString folder = child.section(QLatin1Char('|'), 1);
        if (mode == QLatin1String("journal")) {
            QCoreApplication app(argc, argv);
            return runJournalChild(folder);
        }
        ScalesApplication app(argc, argv);
        setApplicationTitle(scalesApplicationTitle());
        MsgBox::setTestMode(true);
        return runWindowChild(folder);
    }
    ScalesApplication app(argc, argv);
    setApplicationTitle(scalesApplicationTitle());
    MsgBox::setTestMode(true);
    TestCrashSafety tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "TestCrashSafety.moc"
