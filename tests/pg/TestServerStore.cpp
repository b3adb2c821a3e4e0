// The store on a PostgreSQL server, against a real server that the test starts itself: opening it
// as the program does, the tables moved there from a .DBF pair and back, the report sums on both
// stores and the command line of scales-db.
#include "app/AppError.h"
#include "app/DatabaseSettings.h"
#include "app/IniFile.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "reports/ReportStatements.h"
#include "tests/common/DbfRead.h"
#include "tests/common/PgServer.h"
#include "tests/data/DataFixture.h"
#include "tests/data/Statements.h"
#include "tools/scales-db/ServerStore.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// Builds the test server's connection string for the named database and splits it back into its
// parts. Callers can then change one part, such as the host or the user, and build a new string
// with buildServerConnectionString.
ServerAddress addressOf(const PgServer& server, const QString& database)
{
    return serverAddressOf(server.connectionString(database));
}

// A catalogue and a journal of some size, written with the program's own statements: Russian
// names, the off-catalogue row with its empty fields, cancelled rows, several days and both
// operations, masses with four decimals.
void fill(Database& db, int products, int weighings)
{
    // The off-catalogue row goes in before the products, so the table ends with products + 1 rows.
    // importThenExportGivesTheSameRows counts on this: 25 products with one deleted, plus this
    // row, gives 25.
    db.exec(Stmt::insertOffCatalogue);
    // Codes run from 000101 up, and names count down from the other end. With products = 3, id 1
    // is "Болт М2" and id 3 is "Болт М0" with PROD_PACKW 0.375. Unit weights are text with a
    // decimal comma.
    for (int i = 1; i <= products; ++i) {
        db.exec(
            QStringLiteral("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                           "PROD_UWACC, PROD_PACKW, PROD_WLPAR, PROD_WHPAR) values (:PROD_ID, :PROD_CODE, "
                           ":PROD_NAME, :PROD_UW_R, :PROD_UW_S, :PROD_UWACC, :PROD_PACKW, :PROD_WLPAR, :PROD_WHPAR)"),
            {{QStringLiteral("PROD_ID"), i},
             {QStringLiteral("PROD_CODE"), QStringLiteral("%1").arg(100 + i, 6, 10, QLatin1Char('0'))},
             {QStringLiteral("PROD_NAME"), QStringLiteral("Болт М%1 'оцинк.'").arg(products - i)},
             {QStringLiteral("PROD_UW_R"), QStringLiteral("%1,250").arg(i)},
             {QStringLiteral("PROD_UW_S"), QStringLiteral("%1,25").arg(i)},
             {QStringLiteral("PROD_UWACC"), 0.005},
             {QStringLiteral("PROD_PACKW"), 0.125 * i},
             {QStringLiteral("PROD_WLPAR"), double(i)},
             {QStringLiteral("PROD_WHPAR"), double(10 * i)}});
    }
    // Every 7th row takes the off-catalogue code 000000, and the rest take 000101 + i % products.
    // With products = 3 and i = 2, that gives 000103. Dates spread over 40 days from 2026-01-01,
    // OPER_TYPE alternates between 2 for odd i and 1 for even i, and every 11th row is cancelled.
    for (int i = 1; i <= weighings; ++i) {
        // WEIGHT_TOT is 0.0001 × (i × 7919 mod 100000). For i = 2 that is 15838, so 1.5838. The
        // multiplier scatters the masses over four decimals instead of letting them rise steadily
        // with the id.
        db.exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, "
                               "WEIGHT_UR, WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL) values (:LOG_ID, "
                               ":PROD_CODE, :OPER_DATE, :OPER_TIME, :WEIGHT_TOT, :WEIGHT_UR, :WEIGHT_US, :QUANT, "
                               ":WEIGHT_ACC, :OPER_TYPE, :IS_CANCEL)"),
                {{QStringLiteral("LOG_ID"), i},
                 {QStringLiteral("PROD_CODE"),
                  i % 7 == 0 ? QStringLiteral("000000")
                             : QStringLiteral("%1").arg(100 + 1 + i % products, 6, 10, QLatin1Char('0'))},
                 {QStringLiteral("OPER_DATE"), QDate(2026, 1, 1).addDays(i % 40)},
                 {QStringLiteral("OPER_TIME"),
                  QStringLiteral("%1:%2:07").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("WEIGHT_TOT"), 0.0001 * (i * 7919 % 100000)},
                 {QStringLiteral("WEIGHT_UR"), QStringLiteral("1,250")},
                 {QStringLiteral("WEIGHT_US"), QStringLiteral("1,25")},
                 {QStringLiteral("QUANT"), i * 13 % 1000},
                 {QStringLiteral("WEIGHT_ACC"), 0.00005 * (i % 3)},
                 {QStringLiteral("OPER_TYPE"), 1 + i % 2},
                 {QStringLiteral("IS_CANCEL"), i % 11 == 0 ? 1 : 0}});
    }
}

// Orders rows by their whole content, so two row sets read in different orders compare equal.
// Fields are joined with the 0x1F separator, which keeps ["a","bc"] apart from ["ab","c"].
QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) {
        return a.join('\x1f') < b.join('\x1f');
    });
    return rows;
}

// Collects every column of every row as a raw QVariant, in the order the store returns them. The
// caller compares types or values itself.
QList<QVariantList> rowsOf(Database& db, const QString& statement, const SqlParams& p = {})
{
    QList<QVariantList> rows;
    // The query is run once here. Its rows are then read forward with next() until none are left.
    QSqlQuery q = db.exec(statement, p);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

// A result as text, for comparing the two stores: days as ISO dates, numbers to five decimals.
QStringList resultRows(Database& db, const QString& statement, const SqlParams& p)
{
    // Each row becomes one string, so two stores can be compared with a single QStringList
    // comparison.
    QStringList rows;
    QSqlQuery q = db.exec(statement, p);
    // A statement that returns no rows, such as an insert, update or delete, is reduced to its
    // count of changed rows. That makes changes comparable between stores too.
    if (!q.isSelect())
        return {QStringLiteral("changed %1").arg(q.numRowsAffected())};
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            // Null is written as "NULL" so it never matches an empty string.
            if (v.isNull())
                row << QStringLiteral("NULL");
            else if (v.typeId() == QMetaType::QDate)
                row << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
                row << v.toString();
            else
                row << QString::number(v.toDouble(), 'f', 5);
        }
        // Columns are joined with '|' in their select order.
        rows << row.join(QLatin1Char('|'));
    }
    // Rows without an order of the statement's own come in the store's order.
    if (!statement.contains(QLatin1String("order by")))
        rows.sort();
    return rows;
}

} // namespace

// Runs the program's data layer and the scales-db tool against a PostgreSQL server that the test
// starts. One server serves every slot, and each slot that needs its own data asks freshDatabase
// for a new database. Several slots keep function-static state so that all rows of their data
// table share one database.
class TestServerStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void settingsChooseTheStore_data();
    void settingsChooseTheStore();
    void programStatementsRun();
    void everyStatementAnswersAsOnTheFiles();
    void startUpErrors_data();
    void startUpErrors();
    void readOnlyAccount();
    void serviceFile();
    void passwordFromPasswordFile_data();
    void passwordFromPasswordFile();
    void importThenExportGivesTheSameRows();
    void importRefusesRowsUnlessForced();
    void reportSumsEqualOnBothStores_data();
    void reportSumsEqualOnBothStores();
    void toolCommandLine_data();
    void toolCommandLine();

private:
    // Creates an empty database with a new name on the test server and, if asked, the program's
    // tables in it. It returns the name.
    QString freshDatabase(bool withTables);
    // Owned here, created in initTestCase and destroyed in cleanupTestCase.
    std::unique_ptr<PgServer> m_server;
    // Counter behind the database names. It only grows, so each name is new: the third call gives
    // "store3".
    int m_databases = 0;
};

void TestServerStore::initTestCase()
{
    // QSKIP in initTestCase skips every slot, so a machine without the server binaries passes
    // without running these tests.
    const QString reason = PgServer::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    m_server = std::make_unique<PgServer>();
    QString error;
    // If the server fails to start, initTestCase fails, and the whole test case stops with the
    // server's error text.
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestServerStore::cleanupTestCase()
{
    // Destroying the PgServer object here ends its use before QtTest finishes.
    m_server.reset();
}

QString TestServerStore::freshDatabase(bool withTables)
{
    const QString name = QStringLiteral("store%1").arg(++m_databases);
    QString error;
    // qFatal ends the run, because no test that called this can go on without its database.
    if (!m_server->createDatabase(name, &error))
        qFatal("create database: %s", qPrintable(error));
    // Without tables the database stays empty. Tests use that for the missing-table error and for
    // imports that create the tables themselves.
    if (withTables)
        ServerStore::init(addressOf(*m_server, name));
    return name;
}

// Each row is an ini text, whether it must select the server store, and the host and port expected
// in the server address.
void TestServerStore::settingsChooseTheStore_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<int>("expectedPort");

    // With no [Database] section, or an empty Driver, the settings fall back to the .DBF folder.
    QTest::newRow("no section") << QString() << false << QString() << 0;
    QTest::newRow("empty driver") << QStringLiteral("[Database]\nDriver=\n") << false << QString() << 0;
    QTest::newRow("server") << QStringLiteral("[Database]\nDriver=PostgreSQL\nHost=db1\nPort=5433\nDatabase=scales\n"
                                              "User=oper\nPassword=secret\n")
                            << true << QStringLiteral("db1") << 5433;
    // Section and key names are matched regardless of case. A server row with no Host or Port
    // gives an empty host and port 0.
    QTest::newRow("driver in other case")
        << QStringLiteral("[database]\ndriver=postgresql\nDatabase=scales\n") << true << QString() << 0;
}

// Writes the ini text to a temporary scales.ini and reads it as the program does. It then checks
// which store the resulting connection string names.
void TestServerStore::settingsChooseTheStore()
{
    QFETCH(QString, ini);
    QFETCH(bool, server);
    QFETCH(QString, expectedHost);
    QFETCH(int, expectedPort);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scales.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    file.close();
    const QString s = DatabaseSettings::read(IniFile(path)).connectionString(QStringLiteral("/opt/scales/Data"));
    QCOMPARE(isServerConnectionString(s), server);
    if (!server) {
        // For the file store, the string must be exactly the one built from the data folder passed
        // to connectionString.
        QCOMPARE(s, BuildConnectionString(QStringLiteral("/opt/scales/Data")));
        return;
    }
    QCOMPARE(serverAddressOf(s).host, expectedHost);
    QCOMPARE(serverAddressOf(s).port, expectedPort);
    QCOMPARE(serverAddressOf(s).database, QStringLiteral("scales"));
    // The "server" row sets Password=secret, so its absence here shows the ini password is
    // dropped.
    QVERIFY2(!s.contains(QStringLiteral("secret")), "a password in scales.ini must never reach the connection");
}

// Opens a fresh server database the way the program does, under its main connection name. It then
// runs the statements of start-up, the catalogue, the journal and the write lock.
void TestServerStore::programStatementsRun()
{
    const QString name = freshDatabase(true);
    Database db(QStringLiteral("acMain"));
    db.setConnectionString(m_server->connectionString(name));
    db.open();
    QVERIFY(db.isServer());
    QVERIFY(db.isReadWrite());
    QVERIFY(db.isWritable(QStringLiteral("Products.DBF")));
    // PROD_NAME is reported with a width of 150 on the server.
    QCOMPARE(db.fieldWidth(QStringLiteral("Products.DBF"), "PROD_NAME"), 150);

    // Start-up's off-catalogue row, as the main window runs it.
    QSqlQuery find = db.exec(Stmt::findOffCatalogue);
    // A fresh database has no off-catalogue row yet. Start-up must find none before inserting it.
    QVERIFY(!find.next());
    db.exec(Stmt::insertOffCatalogue);
    find = db.exec(Stmt::findOffCatalogue);
    QVERIFY(find.next());
    QCOMPARE(find.value(QStringLiteral("PROD_NAME")).toString(), QStringLiteral(" Товары не из справочника"));
    // The same row is read here with a lower-case field name, so names are matched regardless of
    // case.
    QCOMPARE(find.value(QStringLiteral("prod_id")).toInt(), 0);

    // Products and the journal, read by name in any case, with the value kinds of the .DBF store.
    fill(db, 3, 5);
    SnapshotModel list;
    QSqlQuery catalogue = db.exec(Stmt::catalogue);
    list.load(catalogue);
    // The table holds 4 rows, but the catalogue statement returns 3. The off-catalogue row is left
    // out of it.
    QCOMPARE(list.rowCount(), 3);
    QVERIFY(list.fieldNames().contains(QStringLiteral("PROD_NAME")));
    // The first catalogue row is product 3, named "Болт М0" because products − i = 0. Its pack
    // weight is 0.125 × 3 = 0.375.
    QCOMPARE(list.value(0, QStringLiteral("PROD_NAME")).toString(), QStringLiteral("Болт М0 'оцинк.'"));
    QCOMPARE(list.value(0, QStringLiteral("PROD_PACKW")).toDouble(), 0.375);
    SnapshotModel journal;
    QSqlQuery rows = db.exec(QStringLiteral("select * from Protocol.DBF where LOG_ID = 2"));
    journal.load(rows);
    // LOG_ID 2 has its date 2 days after 2026-01-01. The model gives it as ISO text, not as a
    // QDate.
    QCOMPARE(journal.value(0, QStringLiteral("OPER_DATE")), QVariant(QStringLiteral("2026-01-03")));
    // QUANT is 2 × 13 = 26 and comes as a 64-bit integer. WEIGHT_TOT is 15838 × 0.0001 = 1.5838.
    QCOMPARE(journal.value(0, QStringLiteral("QUANT")).typeId(), QMetaType::LongLong);
    QCOMPARE(journal.value(0, QStringLiteral("WEIGHT_TOT")).toDouble(), 1.5838);

    // max() as the product editor and the weighing window read it.
    QSqlQuery max = db.exec(QStringLiteral("select max(LOG_ID) as MAX_LOG_ID from Protocol.DBF"));
    QVERIFY(max.next());
    // fill wrote weighings 1 to 5, so the largest LOG_ID is 5.
    QCOMPARE(max.value(QStringLiteral("MAX_LOG_ID")).toInt(), 5);
    // The order of names is by character code, so the leading blank comes first.
    const QList<QVariantList> names =
        rowsOf(db, QStringLiteral("select PROD_NAME from Products.DBF order by PROD_NAME asc"));
    QCOMPARE(names.first().first().toString(), QStringLiteral(" Товары не из справочника"));

    // The write lock: taken and released.
    db.beginServerWrite(QStringLiteral("Protocol.DBF"));
    db.exec(QStringLiteral("update Protocol.DBF set IS_CANCEL = 1 where LOG_ID = :LOG_ID"),
            {{QStringLiteral("LOG_ID"), 1}});
    db.rollbackServerWrite();
    QCOMPARE(rowsOf(db, QStringLiteral("select IS_CANCEL from Protocol.DBF where LOG_ID = 1")).first().first().toInt(),
             0);
}

// Each statement of the program, in the order a day's work runs them, on a .DBF pair and on the
// server: every select gives the same rows and every change the same count of rows changed.
void TestServerStore::everyStatementAnswersAsOnTheFiles()
{
    // One store is a .DBF pair made by the fixture, the other a new server database with empty
    // tables. Both start with the same contents.
    DataFixture files;
    auto dbf = files.open(false, QStringLiteral("files"));
    Database server(QStringLiteral("server"));
    server.setConnectionString(m_server->connectionString(freshDatabase(true)));
    server.open();

    // Parameters for inserting or updating a product, with fixed unit weights and limits. Only the
    // id, code, name and pack weight vary.
    const auto product = [](int id, const char* code, const QString& name, double packW) {
        return SqlParams {{QStringLiteral("PROD_ID"), id},
                          {QStringLiteral("PROD_CODE"), QString::fromLatin1(code)},
                          {QStringLiteral("PROD_NAME"), name},
                          {QStringLiteral("PROD_UW_R"), QStringLiteral("12,345")},
                          {QStringLiteral("PROD_UW_S"), QStringLiteral("12,35")},
                          {QStringLiteral("PROD_UWACC"), 0.005},
                          {QStringLiteral("PROD_PACKW"), packW},
                          {QStringLiteral("PROD_WLPAR"), 10.0},
                          {QStringLiteral("PROD_WHPAR"), 20.0}};
    };
    // Parameters for one journal row. The minute of OPER_TIME, WEIGHT_TOT (1.2345 × id) and QUANT
    // (100 × id) all follow the id, so each row differs.
    const auto weighing = [](int id, const char* code, const QDate& day, int type) {
        return SqlParams {{QStringLiteral("LOG_ID"), id},
                          {QStringLiteral("PROD_CODE"), QString::fromLatin1(code)},
                          {QStringLiteral("OPER_DATE"), day},
                          {QStringLiteral("OPER_TIME"), QStringLiteral("09:%1:00").arg(id, 2, 10, QLatin1Char('0'))},
                          {QStringLiteral("WEIGHT_TOT"), 1.2345 * id},
                          {QStringLiteral("WEIGHT_UR"), QStringLiteral("12,345")},
                          {QStringLiteral("WEIGHT_US"), QStringLiteral("12,35")},
                          {QStringLiteral("QUANT"), 100 * id},
                          {QStringLiteral("WEIGHT_ACC"), 0.0005},
                          {QStringLiteral("OPER_TYPE"), type}};
    };
    // d1 and d2 bound the report period. d3 lies outside it, so weighing 6 must be missing from
    // every report.
    const QDate d1(2026, 3, 1), d2(2026, 3, 2), d3(2026, 3, 31);
    // The period bounds are passed as midnight QDateTimes, and OPER_TYPE 2 picks out the second
    // operation.
    const SqlParams period = {{QStringLiteral("DateS"), QDateTime(d1, QTime(0, 0))},
                              {QStringLiteral("DateE"), QDateTime(d2, QTime(0, 0))},
                              {QStringLiteral("OPER_TYPE"), 2}};
    // The detail report takes the period plus the product 000102 under the name Prod.
    SqlParams detail = period;
    detail.push_back({QStringLiteral("Prod"), QStringLiteral("000102")});
    // The cancel-by-period statement takes the period plus the code 000101.
    SqlParams cancelPeriod = period;
    cancelPeriod.push_back({QStringLiteral("PROD_CODE"), QStringLiteral("000101")});

    // Steps run in this order on both stores, and each sees the data the earlier steps left.
    // codeCheck runs before and after the insert and with a quote in the code. Weighing 4 uses the
    // off-catalogue code, 5 the other operation, 6 a day outside the period, and 7 a code not in
    // the catalogue. Reports run again after each cancel, uncancel and delete.
    const QList<QPair<QString, SqlParams>> steps = {
        {Stmt::findOffCatalogue, {}},
        {Stmt::insertOffCatalogue, {}},
        {Stmt::findOffCatalogue, {}},
        {Stmt::codeCheck(QStringLiteral("000101")), {}},
        {Stmt::maxProdId, {}},
        {Stmt::comInsProd, product(1, "000101", QStringLiteral("Шуруп 4х40"), 0.5)},
        {Stmt::comInsProd, product(2, "000102", QStringLiteral("Гайка М8 \"Ёж\""), 0.0)},
        {Stmt::comInsProd, product(3, "000103", QStringLiteral("anchor"), 1.25)},
        {Stmt::codeCheck(QStringLiteral("000101")), {}},
        {Stmt::codeCheck(QStringLiteral("O'Brien")), {}},
        {Stmt::maxProdId, {}},
        {Stmt::comUpdProd, product(3, "000103", QStringLiteral("Анкер"), 2.0)},
        {Stmt::comUpdProdUnitW,
         {{QStringLiteral("PROD_UW_R"), QStringLiteral("7,125")},
          {QStringLiteral("PROD_UW_S"), QStringLiteral("7,13")},
          {QStringLiteral("PROD_UWACC"), 0.0025},
          {QStringLiteral("PROD_ID"), 2}}},
        {Stmt::catalogue, {}},
        {Stmt::maxLogId, {}},
        {Stmt::comInsProt, weighing(1, "000101", d1, 2)},
        {Stmt::comInsProt, weighing(2, "000102", d1, 2)},
        {Stmt::comInsProt, weighing(3, "000101", d2, 2)},
        {Stmt::comInsProt, weighing(4, "000000", d2, 2)},
        {Stmt::comInsProt, weighing(5, "000101", d2, 1)},
        {Stmt::comInsProt, weighing(6, "000102", d3, 2)},
        {Stmt::comInsProt, weighing(7, "000999", d1, 2)},
        {Stmt::maxLogId, {}},
        {Stmt::qryProtocol, {{QStringLiteral("LOG_ID"), 2}}},
        {Stmt::comUpdProt, {{QStringLiteral("LOG_ID"), 3}}},
        {Stmt::qryProtocol, {{QStringLiteral("LOG_ID"), 2}}},
        {Stmt::sumReport(true), period},
        {Stmt::sumReport(false), period},
        {Stmt::detReport(true), detail},
        {Stmt::detReport(false), detail},
        {Stmt::reportProducts, {}},
        {Stmt::comSumUpd, cancelPeriod},
        {Stmt::sumReport(true), period},
        {Stmt::comDetUpd, {{QStringLiteral("IS_CANCEL"), 0}, {QStringLiteral("LOG_ID"), 3}}},
        {Stmt::sumReport(true), period},
        {Stmt::comDelProd, {{QStringLiteral("PROD_ID"), 1}}},
        {Stmt::sumReport(false), period},
        {Stmt::catalogue, {}},
        {QStringLiteral("select * from Products.DBF order by PROD_ID"), {}},
        {QStringLiteral("select * from Protocol.DBF order by LOG_ID"), {}},
    };
    // Each step runs on the files first, then on the server. The warning names the statement
    // before QCOMPARE stops the test, because QCOMPARE alone would not show which step failed.
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList expected = resultRows(*dbf, steps[i].first, steps[i].second);
        const QStringList actual = resultRows(server, steps[i].first, steps[i].second);
        if (actual != expected)
            qWarning("step %d: %s", i, qPrintable(steps[i].first));
        QCOMPARE(actual, expected);
    }
}

// Each row names a way for opening to go wrong and a piece of the Russian message it must produce.
void TestServerStore::startUpErrors_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no tables") << QStringLiteral("no tables") << QStringLiteral("нет таблицы products.dbf");
    QTest::newRow("no database") << QStringLiteral("no database")
                                 << QStringLiteral("Не удалось подключиться к серверу базы данных \"nosuchdb\"");
    QTest::newRow("no server") << QStringLiteral("no server")
                               << QStringLiteral("Не удалось подключиться к серверу базы данных");
    QTest::newRow("unknown driver") << QStringLiteral("unknown driver")
                                    << QStringLiteral("Неизвестный драйвер базы данных \"Oracle\"");
    // "unfit" is handled by the final else of the test, which makes the tables and drops one
    // column.
    QTest::newRow("no such column") << QStringLiteral("unfit") << QStringLiteral("нет поля WEIGHT_ACC");
}

void TestServerStore::startUpErrors()
{
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    QString connection;
    QTemporaryDir empty;
    // A database that exists but has no tables.
    if (situation == QLatin1String("no tables")) {
        connection = m_server->connectionString(freshDatabase(false));
    } else if (situation == QLatin1String("no database")) {
        connection = m_server->connectionString(QStringLiteral("nosuchdb"));
    } else if (situation == QLatin1String("no server")) {
        // The real address with only its host replaced. A host that is a folder path is taken as a
        // Unix socket folder.
        ServerAddress a = addressOf(*m_server, QStringLiteral("postgres"));
        a.host = empty.path(); // a socket folder where no server listens
        connection = buildServerConnectionString(a);
    } else if (situation == QLatin1String("unknown driver")) {
        connection = QStringLiteral("Driver=Oracle;");
    } else {
        // PostgreSQL folds unquoted names to lower case. Protocol.DBF and protocol.dbf both reach
        // the same table here, the table dbf in schema protocol.
        const QString name = freshDatabase(true);
        Database setup(QStringLiteral("setup"));
        setup.setConnectionString(m_server->connectionString(name));
        setup.open();
        setup.exec(QStringLiteral("alter table protocol.dbf drop column WEIGHT_ACC"));
        setup.close();
        connection = m_server->connectionString(name);
    }
    Database db(QStringLiteral("acMain"));
    db.setConnectionString(connection);
    QString message;
    // Only the unfit case opens. There the database stays open, read-only, with the broken table
    // unwritable and the other one still writable. Every other case must throw, leaving db closed.
    try {
        db.open();
        // A table that lacks a field opens for reading only, and says why.
        message = db.unfitTablesMessage();
        QVERIFY(!db.isReadWrite());
        QVERIFY(!db.isWritable(QStringLiteral("Protocol.DBF")));
        QVERIFY(db.isWritable(QStringLiteral("Products.DBF")));
    } catch (const AppError& e) {
        message = e.message();
        QVERIFY(!db.isOpen());
    }
    // Both paths end here, with the message from the open store or from the exception.
    QVERIFY2(message.contains(expected), qPrintable(message));
}

// Makes a login role that may only read both tables. The program must then open with no writing
// allowed.
void TestServerStore::readOnlyAccount()
{
    const QString name = freshDatabase(true);
    {
        Database setup(QStringLiteral("setup"));
        setup.setConnectionString(m_server->connectionString(name));
        setup.open();
        setup.exec(QStringLiteral("create role reader login"));
        // Usage on both schemas is granted as well as select, since without it the reader could
        // not reach the tables.
        setup.exec(QStringLiteral("grant usage on schema products, protocol to reader"));
        setup.exec(QStringLiteral("grant select on products.dbf, protocol.dbf to reader"));
    }
    ServerAddress a = addressOf(*m_server, name);
    a.user = QStringLiteral("reader");
    Database db(QStringLiteral("acMain"));
    db.setConnectionString(buildServerConnectionString(a));
    db.open();
    QVERIFY(!db.isReadWrite());
    QVERIFY(!db.filesWritable());
    QCOMPARE(rowsOf(db, Stmt::catalogue).size(), 0);
}

void TestServerStore::serviceFile()
{
    const QString name = freshDatabase(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pg_service.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[scales]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                   .arg(m_server->socketFolder())
                   .arg(m_server->port())
                   .arg(name, m_server->user())
                   .toUtf8());
    file.close();
    QFile ini(dir.filePath(QStringLiteral("scales.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\nDriver=PostgreSQL\nService=scales\n");
    ini.close();
    // PGSERVICEFILE is the libpq environment variable naming the service file, so the connection
    // reads this file instead of a system one.
    qputenv("PGSERVICEFILE", QFile::encodeName(path));
    Database db(QStringLiteral("acMain"));
    db.setConnectionString(
        DatabaseSettings::read(IniFile(ini.fileName())).connectionString(dir.filePath(QStringLiteral("Data"))));
    QString message;
    // The exception is caught so that a failure shows the driver's message through QVERIFY2 below.
    try {
        db.open();
    } catch (const AppError& e) {
        message = e.message();
    }
    // The variable is cleared before any QVERIFY. A failing check returns from the function at
    // once and would leave the setting for later slots.
    qunsetenv("PGSERVICEFILE");
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QVERIFY(db.isServer());
    QVERIFY(db.isReadWrite());
    QCOMPARE(rowsOf(db, Stmt::catalogue).size(), 0);
}

// Each row is one line of a password file, in the libpq host:port:database:user:password form with
// * for any value. It comes with the text the failure must contain, or nothing when the open must
// succeed.
void TestServerStore::passwordFromPasswordFile_data()
{
    QTest::addColumn<QString>("passwordLine");
    QTest::addColumn<QString>("expected"); // empty: opens

    QTest::newRow("right password") << QStringLiteral("*:*:*:clerk:Пароль-1") << QString();
    QTest::newRow("wrong password") << QStringLiteral("*:*:*:clerk:wrong")
                                    << QStringLiteral("password authentication failed");
    QTest::newRow("no password for the account")
        << QStringLiteral("*:*:*:someone:Пароль-1") << QStringLiteral("no password supplied");
}

void TestServerStore::passwordFromPasswordFile()
{
    QFETCH(QString, passwordLine);
    QFETCH(QString, expected);
    // The database, the clerk password and the grants are made on the first data row only. The
    // static name keeps them for the rows after it.
    static QString name;
    if (name.isEmpty()) {
        name = freshDatabase(true);
        QString error;
        QVERIFY2(m_server->requirePassword(QStringLiteral("clerk"), QStringLiteral("Пароль-1"), &error),
                 qPrintable(error));
        Database setup(QStringLiteral("setup"));
        setup.setConnectionString(m_server->connectionString(name));
        setup.open();
        setup.exec(QStringLiteral("grant usage on schema products, protocol to clerk"));
        setup.exec(QStringLiteral("grant select, insert, update, delete on products.dbf, protocol.dbf to clerk"));
    }
    // The password comes from the user's password file only (PGPASSFILE stands for ~/.pgpass).
    QTemporaryDir home;
    const QString passFile = home.filePath(QStringLiteral(".pgpass"));
    QFile file(passFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((passwordLine + QLatin1Char('\n')).toUtf8());
    file.close();
    // libpq ignores a password file that others can read. Owner-only permissions make it take the
    // file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    ServerAddress a = addressOf(*m_server, name);
    a.user = QStringLiteral("clerk");
    Database db(QStringLiteral("acMain"));
    db.setConnectionString(buildServerConnectionString(a));
    QString message;
    try {
        db.open();
        QVERIFY(db.isReadWrite());
        // The insert proves clerk may write. The delete then removes the row again, leaving the
        // table as the next row found it.
        db.exec(Stmt::insertOffCatalogue);
        db.exec(QStringLiteral("delete from Products.DBF where PROD_ID = 0"));
    } catch (const AppError& e) {
        message = e.message();
    }
    // Cleared before the checks for the same reason as PGSERVICEFILE in serviceFile.
    qunsetenv("PGPASSFILE");
    if (expected.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
    } else {
        // A failed login must carry the program's own connection message, with the server's reason
        // inside it.
        QVERIFY2(message.startsWith(QStringLiteral("Не удалось подключиться к серверу базы данных")),
                 qPrintable(message));
        QVERIFY2(message.contains(expected), qPrintable(message));
    }
}

// Fills a .DBF pair and imports it into an empty server database. It exports to a new folder and
// checks the fields and rows of both files against the originals, read by readWithDbfread.
void TestServerStore::importThenExportGivesTheSameRows()
{
    DataFixture source;
    {
        auto db = source.open(false, QStringLiteral("source"));
        fill(*db, 25, 400);
        // The deleted product stays in the file only as a deleted record. The import and the
        // export must both leave it out.
        db->exec(QStringLiteral("delete from Products.DBF where PROD_ID = 3")); // marked deleted in the file
    }
    const QString name = freshDatabase(false); // import makes the tables
    const ServerStore::Counts in = ServerStore::importFolder(addressOf(*m_server, name), source.folder, false);
    QCOMPARE(in.products, qint64(25)); // 24 products and the off-catalogue row
    QCOMPARE(in.protocol, qint64(400));

    QTemporaryDir back;
    const QString folder = back.filePath(QStringLiteral("Data"));
    // The export folder does not exist beforehand. The counts written must equal the counts
    // imported.
    const ServerStore::Counts out = ServerStore::exportFolder(addressOf(*m_server, name), folder);
    QCOMPARE(out.products, in.products);
    QCOMPARE(out.protocol, in.protocol);

    for (const QString& table : {QStringLiteral("Products.DBF"), QStringLiteral("Protocol.DBF")}) {
        const DbfReadResult before = readWithDbfread(QDir(source.folder).filePath(table));
        const DbfReadResult after = readWithDbfread(QDir(folder).filePath(table));
        QVERIFY2(before.ok, qPrintable(before.error));
        QVERIFY2(after.ok, qPrintable(after.error));
        QCOMPARE(after.fields, before.fields);
        // Rows are sorted before comparing, because the export may write them in another order
        // than the source.
        QCOMPARE(sorted(after.rows), sorted(before.rows));
    }
    // And the program opens the pair that came back, writable.
    DataFixture reopened;
    // The exported pair is opened as the program opens a data folder. It must be writable and hold
    // exactly one off-catalogue row.
    Database db(QStringLiteral("reopened"));
    db.setConnectionString(BuildConnectionString(folder));
    db.open();
    QVERIFY(db.isReadWrite());
    QCOMPARE(rowsOf(db, Stmt::findOffCatalogue).size(), 1);

    // A folder that holds tables is not written over.
    try {
        ServerStore::exportFolder(addressOf(*m_server, name), folder);
        QFAIL("an export over existing tables must be refused");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("уже существует")), qPrintable(e.message()));
    }
    // The journal file still has all 400 rows, so the refused export wrote nothing into it.
    QCOMPARE(readWithDbfread(QDir(folder).filePath(QStringLiteral("Protocol.DBF"))).rows.size(), 400);
}

// The first import fills empty tables. A second import into tables that hold rows must fail, and a
// forced one must replace the rows rather than add to them.
void TestServerStore::importRefusesRowsUnlessForced()
{
    DataFixture source;
    {
        auto db = source.open(false, QStringLiteral("source"));
        fill(*db, 4, 30);
    }
    const QString name = freshDatabase(true);
    const ServerAddress server = addressOf(*m_server, name);
    ServerStore::importFolder(server, source.folder, false);
    try {
        ServerStore::importFolder(server, source.folder, false);
        QFAIL("a second import must be refused");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("--force")), qPrintable(e.message()));
    }
    Database db(QStringLiteral("check"));
    db.setConnectionString(m_server->connectionString(name));
    db.open();
    // The refused import added nothing: the journal still has fill's 30 rows.
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from Protocol.DBF")).first().first().toInt(), 30);
    ServerStore::importFolder(server, source.folder, true);
    // After the forced import there are still 30 journal rows and 5 products, the 4 from fill plus
    // the off-catalogue row, so the old rows were replaced.
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from Protocol.DBF")).first().first().toInt(), 30);
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from Products.DBF")).first().first().toInt(), 5);

    // A source table that does not serve the program is refused, and the server keeps its rows.
    QTemporaryDir bad;
    QFile::copy(source.products(), bad.filePath(QStringLiteral("Products.DBF")));
    QFile protocol(bad.filePath(QStringLiteral("Protocol.DBF")));
    QVERIFY(protocol.open(QIODevice::WriteOnly));
    std::vector<DbfField> fields = TableDefs::protocolFields();
    fields.pop_back(); // no IS_CANCEL
    protocol.write(makeDbf(0xC9, fields, {}));
    protocol.close();
    // Even with --force the import throws. The count check below shows the server's 30 rows
    // survived.
    QVERIFY_THROWS_EXCEPTION(AppError, ServerStore::importFolder(server, bad.path(), true));
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from Protocol.DBF")).first().first().toInt(), 30);
}

// Rows pick the operation and whether cancelled weighings are left out of the summary report.
void TestServerStore::reportSumsEqualOnBothStores_data()
{
    QTest::addColumn<int>("operType");
    QTest::addColumn<bool>("activeOnly");
    QTest::newRow("in, active") << 1 << true;
    QTest::newRow("out, active") << 2 << true;
    QTest::newRow("out, all rows") << 2 << false;
}

void TestServerStore::reportSumsEqualOnBothStores()
{
    QFETCH(int, operType);
    QFETCH(bool, activeOnly);
    // The 3000-row pair and its server copy are made on the first data row only. The static
    // members keep them for the other rows.
    static DataFixture files;
    static QString name;
    if (name.isEmpty()) {
        auto db = files.open(false, QStringLiteral("files"));
        fill(*db, 30, 3000);
        // The writing connection is closed before the import reads the same files.
        db->close();
        name = freshDatabase(true);
        ServerStore::importFolder(addressOf(*m_server, name), files.folder, false);
    }
    // A new connection to the same files for each data row, under the same name as the first one.
    auto dbf = files.open(true, QStringLiteral("files"));
    Database server(QStringLiteral("server"));
    server.setConnectionString(m_server->connectionString(name));
    server.open();

    QStringList lines = ReportStatements::sumReportLines();
    ReportStatements::setActiveOnly(lines, activeOnly, true);
    // Here the period is given as plain QDates, unlike the QDateTime bounds in
    // everyStatementAnswersAsOnTheFiles.
    const SqlParams p = {{QStringLiteral("DateS"), QDate(2026, 1, 5)},
                         {QStringLiteral("DateE"), QDate(2026, 1, 30)},
                         {QStringLiteral("OPER_TYPE"), operType}};
    const QList<QVariantList> expected = rowsOf(*dbf, ReportStatements::text(lines), p);
    const QList<QVariantList> actual = rowsOf(server, ReportStatements::text(lines), p);
    // The period and the data give more than ten report lines, so the comparison covers many
    // products.
    QVERIFY(expected.size() > 10);
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // Rows are compared by position, so both stores must sort the lines the same way, by name
        // included.
        QCOMPARE(actual[i][0].toString(), expected[i][0].toString()); // code
        QCOMPARE(actual[i][1].toString(), expected[i][1].toString()); // name, in the same order
        QCOMPARE(actual[i][2].toInt(), expected[i][2].toInt());
        QCOMPARE(actual[i][3].toLongLong(), expected[i][3].toLongLong()); // pieces
        // Masses as the report shows them, to the gram.
        QCOMPARE(QString::number(actual[i][4].toDouble(), 'f', 4), QString::number(expected[i][4].toDouble(), 'f', 4));
    }
}

// Rows run in order against one database, each seeing what the rows before left. "init twice",
// "import over rows" and "export over tables" depend on this. Exit code 2 marks a command-line
// mistake, 1 a failure of the work. fill(3, 12) gives the 4 products (3 plus the off-catalogue
// row) and 12 journal rows in the expected output.
void TestServerStore::toolCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    QTest::newRow("help") << QStringList {QStringLiteral("--help")} << 0 << QStringLiteral("Usage: scales-db");
    QTest::newRow("unknown option") << QStringList {QStringLiteral("--bogus"), QStringLiteral("init")} << 2
                                    << QStringLiteral("unknown option --bogus");
    QTest::newRow("no command") << QStringList() << 2 << QStringLiteral("no command given");
    QTest::newRow("import without folder")
        << QStringList {QStringLiteral("import")} << 2 << QStringLiteral("give exactly one data folder");
    QTest::newRow("force on export") << QStringList {QStringLiteral("export"),
                                                     QStringLiteral("--force"),
                                                     QStringLiteral("x")}
                                     << 2 << QStringLiteral("--force applies to import only");
    // The database was made without tables, so this first init creates them.
    QTest::newRow("init") << QStringList {QStringLiteral("@server"), QStringLiteral("init")} << 0
                          << QStringLiteral("Таблицы созданы.");
    QTest::newRow("init twice") << QStringList {QStringLiteral("@server"), QStringLiteral("init")} << 1
                                << QStringLiteral("таблицы уже есть");
    QTest::newRow("import of a missing folder")
        << QStringList {QStringLiteral("@server"), QStringLiteral("import"), QStringLiteral("/nonexistent")} << 1
        << QStringLiteral("Не найдена папка");
    // The rows after init are in the same database, one row after another.
    QTest::newRow("import") << QStringList {QStringLiteral("@server"),
                                            QStringLiteral("import"),
                                            QStringLiteral("@data")}
                            << 0 << QStringLiteral("товаров 4, записей журнала 12");
    QTest::newRow("import over rows") << QStringList {QStringLiteral("@server"),
                                                      QStringLiteral("import"),
                                                      QStringLiteral("@data")}
                                      << 1 << QStringLiteral("--force");
    QTest::newRow("import over rows, forced") << QStringList {QStringLiteral("@server"),
                                                              QStringLiteral("import"),
                                                              QStringLiteral("--force"),
                                                              QStringLiteral("@data")}
                                              << 0 << QStringLiteral("товаров 4, записей журнала 12");
    // Exports into a Data folder that does not exist yet. The next row exports to the same path
    // and must be refused.
    QTest::newRow("export") << QStringList {QStringLiteral("@server"),
                                            QStringLiteral("export"),
                                            QStringLiteral("@back")}
                            << 0 << QStringLiteral("товаров 4, записей журнала 12");
    QTest::newRow("export over tables") << QStringList {QStringLiteral("@server"),
                                                        QStringLiteral("export"),
                                                        QStringLiteral("@back")}
                                        << 1 << QStringLiteral("уже существует");
}

// Runs the built scales-db program with the row's arguments. It checks the exit code and that the
// combined output contains the expected text.
void TestServerStore::toolCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The database, the source folder and the export folder are shared by all data rows and made
    // on the first one.
    static QString name;
    static DataFixture source;
    static QTemporaryDir back;
    if (name.isEmpty()) {
        name = freshDatabase(false);
        auto db = source.open(false, QStringLiteral("source"));
        fill(*db, 3, 12);
    }
    // Only an argument that is exactly @data or @back is replaced. The anchored pattern leaves
    // other text alone.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^@data$")), source.folder);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^@back$")), back.filePath(QStringLiteral("Data")));
    // @server becomes the connection options for the test database, placed before the command and
    // its arguments.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("@server")) {
        arguments.removeFirst();
        arguments = QStringList {QStringLiteral("--host"),
                                 m_server->socketFolder(),
                                 QStringLiteral("--port=5432"),
                                 QStringLiteral("--user"),
                                 m_server->user(),
                                 QStringLiteral("--database"),
                                 name}
                    + arguments;
    }
    QProcess tool;
    // stdout and stderr are merged, so error texts are found the same way as normal output.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(SCALES_DB_TOOL), arguments);
    // A tool that hangs fails the row after 60 seconds instead of blocking the run.
    QVERIFY(tool.waitForFinished(60000));
    // The output is decoded with the local 8-bit encoding, as the tool's Russian messages are
    // written to the terminal.
    const QString text = QString::fromLocal8Bit(tool.readAll());
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY2(text.contains(output), qPrintable(text));
}

// Builds main with a non-GUI application, since nothing here needs windows.
QTEST_GUILESS_MAIN(TestServerStore)
#include "TestServerStore.moc"
