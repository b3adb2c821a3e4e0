// Weighing stations on one PostgreSQL server that the test starts itself: the weighing window
// against the scale simulator with its journal on the server, the server stopped in the middle of
// a weighing, and four processes weighing and adding products at once.
#include "WeighingFixture.h"
#include "WindowDriver.h"

#include "app/AppError.h"
#include "app/ApplicationTitle.h"
#include "app/FileDialog.h"
#include "app/MsgBox.h"
#include "app/ScalesApplication.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "tests/common/IdWriter.h"
#include "tests/common/PgServer.h"
#include "tools/scales-db/ServerStore.h"
#include "weighing/fProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <cstdio>

namespace {

// Set only in the environment of the child processes that runStations starts; main checks it to
// run one station instead of the tests.
const char* const kChildVariable = "SCALES_TEST_STATION";
const QColor kGreen(0, 255, 0);

// The script is queued before StartWeighing, so it runs once the window's event loop is going.
// Afterwards the exit button closes the window if it is still shown, which lets StartWeighing
// return. A failing QVERIFY inside the script leaves only the script, so the window still closes.
void runSession(TfrmProcess& w, int operType, const std::function<void()>& script)
{
    QTimer::singleShot(0, &w, [&w, script] {
        script();
        if (w.isVisible())
            w.btnExitClick();
    });
    w.StartWeighing(false, operType);
}

bool waitPolling(WeighingRig& rig)
{
    return QTest::qWaitFor([&] { return rig.sim.Model().Requests[2] >= 1 && rig.sim.Model().Requests[4] >= 1; }, 10000);
}

bool waitPolls(WeighingRig& rig, int polls)
{
    // The target is taken from the counter at the call, so polls counts further requests: with 5
    // already seen and polls 3, it waits until the counter reaches 8.
    const int target = rig.sim.Model().Requests[4] + polls;
    return QTest::qWaitFor([&] { return rig.sim.Model().Requests[4] >= target; }, 10000);
}

// Each row becomes a list of its column values in select order; an empty result gives an empty
// list.
QList<QVariantList> rowsOf(Database& db, const QString& statement)
{
    QList<QVariantList> rows;
    QSqlQuery q = db.exec(statement);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

// A station in a process of its own: the weighing window's journal statements, with the operator's
// F8 on every seventh row of its own, or the product editor's statements for new products.
int runStation()
{
    // The variable holds mode|connection|station|rows as runStations builds it; a missing part
    // becomes an empty string or 0.
    const QStringList parts = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
    return writeIds(parts.value(0), parts.value(1), parts.value(2).toInt(), parts.value(3).toInt());
}

} // namespace

// One server serves the whole case, and each test makes its own database. cleanup closes any modal
// left open and fails the test on any box whose kind is not in m_allowedBoxes. init resets that
// list to warnings and confirmations before every test.
class TestServerStations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void weighingThroughTheWindow();
    void serverStoppedDuringWeighing();
    void fourStationsAtOnce_data();
    void fourStationsAtOnce();

private:
    QString freshDatabase();
    // Points the rig's connection at a fresh database on the server, with the example product.
    bool useServer(WeighingRig& rig, QString* name);
    QStringList runStations(const QString& mode, const QString& connection, int stations, int rows);

    std::unique_ptr<PgServer> m_server;
    int m_databases = 0;
    QList<MsgBox::Kind> m_allowedBoxes;
};

void TestServerStations::initTestCase()
{
    const QString reason = PgServer::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    m_server = std::make_unique<PgServer>();
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestServerStations::cleanupTestCase()
{
    m_server.reset();
}

void TestServerStations::init()
{
    MsgBox::takeRecords();
    m_allowedBoxes = {MsgBox::Warning, MsgBox::Confirmation};
}

void TestServerStations::cleanup()
{
    const QString unexpected = closeModalsAndFindUnexpectedBox(m_allowedBoxes);
    if (!unexpected.isEmpty())
        QFAIL(qPrintable(unexpected));
}

QString TestServerStations::freshDatabase()
{
    const QString name = QStringLiteral("stations%1").arg(++m_databases);
    QString error;
    if (!m_server->createDatabase(name, &error))
        qFatal("create database: %s", qPrintable(error));
    // Every fresh database gets the program's tables at once, under its own name stations1,
    // stations2 and so on.
    ServerStore::init(serverAddressOf(m_server->connectionString(name)));
    return name;
}

bool TestServerStations::useServer(WeighingRig& rig, QString* name)
{
    *name = freshDatabase();
    // The rig's connection is closed and reopened on the new server database, so later work
    // through rig.db goes to the server.
    rig.db->close();
    rig.db->setConnectionString(m_server->connectionString(*name));
    rig.db->open();
    if (!rig.db->isServer() || !rig.db->isReadWrite())
        return false;
    rig.addExampleProduct();
    // True only when the connection is a writable server one and the catalogue then shows exactly
    // the example product.
    return rig.products->rowCount() == 1;
}

void TestServerStations::weighingThroughTheWindow()
{
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QString name;
    QVERIFY(useServer(rig, &name));
    TfrmProcess w(rig.context);
    // Stays -1 if the script stops early, so the compare after the session fails plainly.
    int rowsAfterRepeats = -1;
    runSession(w, 1, [&] {
        QVERIFY(waitPolling(rig));
        rig.sim.Model().PlacePieces(100);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        // Three more polls with the same final weight must not add a row; the count read then is
        // checked after the session.
        QVERIFY(waitPolls(rig, 3));
        rowsAfterRepeats = w.qryProtocol->rowCount();
        // NewWeighing lets the next final weight be written as a second row, LOG_ID 2, which the
        // window lists first.
        rig.sim.Model().NewWeighing = true;
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 2; }, 10000));
        QCOMPARE(w.qryProtocol->value(0, QStringLiteral("LOG_ID")).toInt(), 2);
        QCOMPARE(w.qryProtocol->value(0, QStringLiteral("OPER_DATE")).toDate(), QDate::currentDate());
    });
    QCOMPARE(rowsAfterRepeats, 1);

    const QList<QVariantList> rows =
        rowsOf(*rig.db,
               QStringLiteral("select LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, WEIGHT_US, "
                              "QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL from Protocol.DBF order by LOG_ID"));
    QCOMPARE(rows.size(), 2);
    // Piece mass is stored as text with the system's decimal separator, for example 12,345 where
    // the separator is a comma.
    const QString pieceMass = QStringLiteral("12") + QLocale::system().decimalPoint() + QStringLiteral("345");
    for (int i = 0; i < 2; ++i) {
        const QVariantList& r = rows[i];
        QCOMPARE(r[0].toInt(), i + 1);
        QCOMPARE(r[1].toString(), QStringLiteral("000001"));
        QCOMPARE(r[2].toDate(), QDate::currentDate());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(r[3].toString()).hasMatch());
        QCOMPARE(r[4].toDouble(), 1.234);
        QCOMPARE(r[5].toString(), pieceMass);
        QCOMPARE(r[6].toString(), pieceMass);
        QCOMPARE(r[7].toInt(), 100);
        QCOMPARE(r[8].toDouble(), 0.0005);
        QCOMPARE(r[9].toInt(), 1);
        QCOMPARE(r[10].toInt(), 0);
    }
}

void TestServerStations::serverStoppedDuringWeighing()
{
    // The error box for the lost server is allowed in this test only; init resets the list for the
    // next one.
    m_allowedBoxes << MsgBox::Error;
    WeighingRig rig;
    QVERIFY2(rig.ok(), qPrintable(rig.error()));
    QString name;
    QVERIFY(useServer(rig, &name));
    TfrmProcess w(rig.context);
    QString status;
    QColor lamp;
    int errorBoxes = -1;
    int rowsAfterwards = -1;
    runSession(w, 2, [&] {
        QVERIFY(waitPolling(rig));
        // The server stops after polling has begun and before the final weight is placed, so the
        // write of this weighing finds no server.
        QVERIFY(m_server->stop());
        rig.sim.Model().PlacePieces(10);
        rig.sim.Model().Final = true;
        QVERIFY(QTest::qWaitFor(
            [&] { return w.statusLine().startsWith(QStringLiteral("Результат взвешивания не записан")); }, 10000));
        QVERIFY(waitPolls(rig, 3)); // it keeps trying, without a box each time
        status = w.statusLine();
        lamp = w.lampColour();
        // Counted while the server is still down: one box is expected for all the failed attempts
        // together.
        errorBoxes = int(MsgBox::records().size());
        QString error;
        // After the restart the window writes the held weighing once: one row, and still one after
        // three more polls.
        QVERIFY2(m_server->startAgain(&error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return w.qryProtocol->rowCount() == 1; }, 10000));
        QVERIFY(waitPolls(rig, 3));
        rowsAfterwards = w.qryProtocol->rowCount();
    });
    QVERIFY2(status.contains(QStringLiteral("Нет связи с сервером базы данных")), qPrintable(status));
    QCOMPARE(lamp, kGreen); // the latch is kept
    QCOMPARE(errorBoxes, 1);
    QCOMPARE(rowsAfterwards, 1);
    const QList<QVariantList> rows = rowsOf(*rig.db, QStringLiteral("select LOG_ID, QUANT from Protocol.DBF"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toInt(), 1);
    // QUANT is 10, from the ten pieces placed while the server was down.
    QCOMPARE(rows[0][1].toInt(), 10);
}

QStringList TestServerStations::runStations(const QString& mode, const QString& connection, int stations, int rows)
{
    // All children start before any is waited for, so they work on one database at the same time.
    // Each one is this test program started again with the station variable set, so its main runs
    // runStation.
    std::vector<std::unique_ptr<QProcess>> children;
    for (int s = 1; s <= stations; ++s) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // For example mode weighings, station 2 and 150 rows give weighings|connection|2|150.
        env.insert(QLatin1String(kChildVariable), QStringLiteral("%1|%2|%3|%4").arg(mode, connection).arg(s).arg(rows));
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {});
        children.push_back(std::move(child));
    }
    QStringList lines;
    for (int s = 1; s <= stations; ++s) {
        QProcess& child = *children[size_t(s - 1)];
        // A child that takes over two minutes, crashes or exits non-zero makes the result empty
        // once its error output is logged, and the caller's line count then fails.
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            qWarning("station %d: %s", s, child.readAllStandardError().constData());
            return {};
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                lines << QStringLiteral("%1 %2").arg(s).arg(QString::fromUtf8(line));
        }
    }
    return lines;
}

void TestServerStations::fourStationsAtOnce_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rows");
    QTest::newRow("weighings") << QStringLiteral("weighings") << 150;
    QTest::newRow("products") << QStringLiteral("products") << 60;
}

void TestServerStations::fourStationsAtOnce()
{
    QFETCH(QString, mode);
    QFETCH(int, rows);
    const QString name = freshDatabase();
    const QString connection = m_server->connectionString(name);
    const QStringList lines = runStations(mode, connection, 4, rows);
    // Products print one line per row; weighings print one per row plus one per cancel, made on
    // every seventh row: with 150 rows that is 4 × 150 + 4 × 21 = 684 lines.
    QCOMPARE(lines.size(), mode == QLatin1String("products") ? 4 * rows : 4 * rows + 4 * (rows / 7));

    Database db(QStringLiteral("check"));
    db.setConnectionString(connection);
    db.open();
    if (mode == QLatin1String("products")) {
        QMap<qint64, QString> reported;
        for (const QString& line : lines) {
            // words[0] is the station, and words[2] and words[3] are read as the new PROD_ID and
            // its PROD_CODE.
            const QStringList words = line.split(QLatin1Char(' '));
            QVERIFY2(!reported.contains(words[2].toLongLong()),
                     qPrintable(QStringLiteral("PROD_ID %1 given twice").arg(words[2])));
            reported.insert(words[2].toLongLong(), words[3]);
        }
        QMap<qint64, QString> stored;
        for (const QVariantList& r : rowsOf(db, QStringLiteral("select PROD_ID, PROD_CODE from Products.DBF"))) {
            QVERIFY2(!stored.contains(r[0].toLongLong()),
                     qPrintable(QStringLiteral("PROD_ID %1 twice").arg(r[0].toLongLong())));
            stored.insert(r[0].toLongLong(), r[1].toString());
        }
        // The server must hold exactly the reported ids with the reported codes: none lost, none
        // extra, none given twice.
        QCOMPARE(stored, reported);
        return;
    }
    // Every LOG_ID reported once, present once, cancelled only where its own station cancelled it.
    QMap<int, int> writtenBy;
    QSet<int> cancelled;
    for (const QString& line : lines) {
        const QStringList words = line.split(QLatin1Char(' '));
        const int id = words[2].toInt();
        // A "written" line claims a new LOG_ID; any other line is a cancel, which must come from
        // the station that wrote that id.
        if (words[1] == QLatin1String("written")) {
            QVERIFY2(!writtenBy.contains(id), qPrintable(QStringLiteral("LOG_ID %1 given twice").arg(id)));
            writtenBy.insert(id, words[0].toInt());
        } else {
            QCOMPARE(writtenBy.value(id), words[0].toInt());
            cancelled.insert(id);
        }
    }
    const QList<QVariantList> stored =
        rowsOf(db, QStringLiteral("select LOG_ID, PROD_CODE, IS_CANCEL from Protocol.DBF"));
    QCOMPARE(stored.size(), 4 * rows);
    QSet<int> seen;
    for (const QVariantList& r : stored) {
        const int id = r[0].toInt();
        QVERIFY2(!seen.contains(id), qPrintable(QStringLiteral("LOG_ID %1 twice on the server").arg(id)));
        seen.insert(id);
        QVERIFY(writtenBy.contains(id));
        // The PROD_CODE, read as a number, must equal the number of the station that wrote the
        // row.
        QCOMPARE(r[1].toString().toInt(), writtenBy.value(id));
        // IS_CANCEL is 1 exactly for the ids a station reported cancelling, and 0 for all others.
        QCOMPARE(r[2].toInt(), cancelled.contains(id) ? 1 : 0);
    }
}

int main(int argc, char** argv)
{
    // A station child needs only a core application; its return value becomes the exit code that
    // runStations checks.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QCoreApplication app(argc, argv);
        return runStation();
    }
    ScalesApplication app(argc, argv);
    setApplicationTitle(scalesApplicationTitle());
    // Message boxes and file dialogs are put in test mode before any test runs; the records that
    // init and cleanup read come from this mode.
    MsgBox::setTestMode(true);
    FileDialog::setTestMode(true);
    TestServerStations tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "TestServerStations.moc"
