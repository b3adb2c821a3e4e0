// A weighing killed at random moments never loses a row it has shown, and leaves a journal file
// that opens cleanly. The child is this program run again: it weighs a stream of final results
// from an in-process scale simulator on a pseudo-terminal and prints each LOG_ID as soon as the
// journal list shows it; the parent kills it with SIGKILL and reads the file back.
#include "WeighingFixture.h"

#include "app/ApplicationTitle.h"
#include "app/MsgBox.h"
#include "app/ScalesApplication.h"
#include "data/ConnectionString.h"
#include "data/TableDefs.h"
#include "weighing/fProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>

namespace {

const char* const kChildVariable = "SCALES_WEIGHING_CRASH_CHILD";

int runChild(int argc, char** argv)
{
    ScalesApplication app(argc, argv);
    setApplicationTitle(scalesApplicationTitle());
    MsgBox::setTestMode(true);
    WeighingRig rig(qEnvironmentVariable(kChildVariable));
    if (!rig.ok()) {
        std::fprintf(stderr, "child: %s\n", qPrintable(rig.error()));
        return 2;
    }
    if (rig.products->rowCount() == 0)
        return 3;
    rig.currentRow = 0;
    // Every result reply is a new final result with another count: one row per poll.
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
    std::printf("started\n");
    std::fflush(stdout);
    w.StartWeighing(false, 1);
    return 0;
}

} // namespace

class TestWeighingCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
    void cleanupTestCase();

private:
    // One journal for every batch, so the kills pile up on the same file.
    QTemporaryDir m_dir;
    QString m_folder;
    QRandomGenerator m_random;
    QSet<int> m_reported;
    int m_kills = 0;
    int m_killsAfterRows = 0;
    int m_killsWhileWriting = 0; // the kills that waited for rows first
};

void TestWeighingCrash::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = QDir(m_dir.path()).filePath(QStringLiteral("Data"));
    TableDefs::createEmptyTables(m_folder);
    Database db(QStringLiteral("crashSetup"));
    db.setConnectionString(BuildConnectionString(m_folder));
    db.open();
    db.exec(QStringLiteral("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                           "PROD_UWACC) values (1, '000001', 'Болт', '12.345', '12.345', 0.0005)"));
    const quint32 seed = QRandomGenerator::global()->generate();
    m_random.seed(seed);
    qInfo("seed %u", seed);
}

void TestWeighingCrash::killedAtRandomMoments_data()
{
    QTest::addColumn<int>("kills");
    for (int batch = 1; batch <= 5; ++batch)
        QTest::addRow("batch %d", batch) << 5;
}

void TestWeighingCrash::killedAtRandomMoments()
{
    QFETCH(int, kills);
    for (int run = 0; run < kills; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), m_folder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        QByteArray output;
        if (run % 2 == 0) {
            // Any moment: the start-up, the model wait or the stream of rows.
            QTest::qWait(int(m_random.bounded(300, 4500)));
        } else {
            // A moment while rows are being written.
            ++m_killsWhileWriting;
            QElapsedTimer clock;
            clock.start();
            while (!output.contains("written ") && clock.elapsed() < 15000) {
                child.waitForReadyRead(100);
                output += child.readAllStandardOutput();
            }
            QTest::qWait(int(m_random.bounded(0, 1500)));
        }
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(5000));
        ++m_kills;
        output += child.readAllStandardOutput();
        const QList<QByteArray> lines = output.split('\n');
        QVERIFY2(lines.value(0) == "started", child.readAllStandardError().constData());
        int rowsThisRun = 0;
        for (const QByteArray& line : lines) {
            if (line.startsWith("written ")) {
                m_reported.insert(line.mid(8).toInt());
                ++rowsThisRun;
            }
        }
        if (rowsThisRun > 0)
            ++m_killsAfterRows;
    }

    // Every row a child showed is in the file, whole, and no LOG_ID is there twice.
    const QString protocol = QDir(m_folder).filePath(TableDefs::protocolFileName());
    const QList<DiskRecord> disk = readDbfFile(protocol);
    QSet<int> onDisk;
    for (const DiskRecord& r : disk) {
        QVERIFY(!r.deleted);
        const int id = r.fields.value(QStringLiteral("LOG_ID")).toInt();
        QVERIFY2(!onDisk.contains(id), qPrintable(QString::number(id)));
        onDisk.insert(id);
        QCOMPARE(r.fields.value(QStringLiteral("PROD_CODE")), QStringLiteral("000001"));
        QCOMPARE(r.fields.value(QStringLiteral("IS_CANCEL")), QStringLiteral("0"));
        QVERIFY(r.fields.value(QStringLiteral("QUANT")).toInt() > 0);
    }
    for (int id : m_reported)
        QVERIFY2(onDisk.contains(id), qPrintable(QStringLiteral("row %1 was shown but is not in the file").arg(id)));

    // The header counts exactly the records the file holds.
    const QByteArray bytes = [&] {
        QFile f(protocol);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(bytes.size() >= 32);
    const auto u16 = [&](int at) { return int(quint8(bytes[at])) | (int(quint8(bytes[at + 1])) << 8); };
    const qint64 count = qint64(quint8(bytes[4])) | (qint64(quint8(bytes[5])) << 8) | (qint64(quint8(bytes[6])) << 16)
                         | (qint64(quint8(bytes[7])) << 24);
    QCOMPARE(count, qint64(disk.size()));
    QVERIFY(bytes.size() >= u16(8) + count * u16(10));

    // And the program's own connection opens it and reads it whole.
    Database db(QStringLiteral("crashCheck"));
    db.setConnectionString(BuildConnectionString(m_folder));
    db.open();
    QSqlQuery query = db.exec(QStringLiteral("select count(*), max(LOG_ID) from Protocol.DBF"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), int(disk.size()));
    if (!disk.isEmpty())
        QCOMPARE(query.value(1).toInt(), *std::max_element(onDisk.begin(), onDisk.end()));
}

void TestWeighingCrash::cleanupTestCase()
{
    qInfo("%d kills, %d of them after rows were shown, %lld rows reported and all found in the file",
          m_kills,
          m_killsAfterRows,
          qlonglong(m_reported.size()));
    QVERIFY(m_killsAfterRows >= m_killsWhileWriting);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestWeighingCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWeighingCrash.moc"
