// The data store's speed on a journal of 1,000,000 rows and a catalogue of 100,000:
//  - the reports window's summary through the dbf module against the same statement on native
//    SQLite tables holding the same rows (attached under the same schema and table names);
//  - max(LOG_ID);
//  - one journal insert and one update by LOG_ID into the big journal against a 1,000-row one;
//  - the peak resident memory of a process that opens the tables and runs the summary.
// The files are generated in a temporary folder that is removed at the end. With --plan it only
// prints how SQLite plans the year's summary on both sides.
#include "app/AppError.h"
#include "bench/BenchTables.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "reports/ReportStatements.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kBigJournal = 1000000;
constexpr int kBigCatalogue = 100000;
constexpr int kSmallJournal = 1000;
constexpr int kSmallCatalogue = 1000;

// The reports window's summary statement, as the window runs it with only active rows. A
// function, not a constant: the statement's lines are themselves made at start-up.
QString summaryStatement()
{
    return ReportStatements::text(ReportStatements::sumReportLines());
}

const char* const kInsert = "insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, "
                            "WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL)\r\nvalues (:LOG_ID, :PROD_CODE, "
                            ":OPER_DATE, :OPER_TIME, :WEIGHT_TOT, :WEIGHT_UR, :WEIGHT_US, :QUANT, :WEIGHT_ACC, "
                            ":OPER_TYPE, 0)\r\n";

// The reports window's update by LOG_ID, setting the count instead of the flag so that every
// iteration really changes the record (an unchanged record is not written again).
const char* const kUpdate = "update Protocol.DBF set\r\n  QUANT = :QUANT\r\n  where (LOG_ID = :LOG_ID)";

struct Period
{
    const char* name;
    QDate from;
    QDate to;
};
const Period kPeriods[] = {
    {"month", QDate(2023, 6, 1), QDate(2023, 6, 30)},
    {"year", QDate(2023, 1, 1), QDate(2023, 12, 31)},
};

// ---- generation -------------------------------------------------------------------------------

void sqliteExec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("sqlite: %s", err);
}

// Makes Data/Products.DBF and Data/Protocol.DBF and, for the big pair, the same rows as native
// SQLite tables: products.sqlite and protocol.sqlite, each with one table DBF.
void generate(const QString& folder, int journal, int catalogue, bool native)
{
    std::vector<JournalRow> rows;
    if (native)
        rows.reserve(size_t(journal));
    writeBenchTables(folder, journal, catalogue, [&](const JournalRow& r) {
        if (native)
            rows.push_back(r);
    });
    if (!native)
        return;

    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(QDir(folder).filePath("products.sqlite")).constData(), &db);
    sqliteExec(db,
               "pragma journal_mode=off; pragma synchronous=off; begin;"
               "create table DBF(PROD_ID INTEGER, PROD_CODE TEXT, PROD_NAME TEXT, PROD_UW_R TEXT, PROD_UW_S TEXT,"
               " PROD_UWACC REAL, PROD_PACKW REAL, PROD_WLPAR INTEGER, PROD_WHPAR INTEGER)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert into DBF values (?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i <= catalogue; ++i) {
        const std::string code = i == 0 ? "000000" : QByteArray::number(i - 1).rightJustified(6, '0').toStdString();
        const std::string name =
            i == 0 ? std::string(" Товары не из справочника") : QStringLiteral("Товар %1").arg(i - 1).toStdString();
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        if (i == 0) {
            for (int k = 4; k <= 9; ++k)
                sqlite3_bind_null(st, k);
        } else {
            sqlite3_bind_text(st, 4, "1,250", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, "1,25", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 6, 0.005);
            sqlite3_bind_double(st, 7, 0.125);
            sqlite3_bind_int64(st, 8, 10);
            sqlite3_bind_int64(st, 9, 100);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqliteExec(db, "commit");
    sqlite3_close(db);

    sqlite3_open(QFile::encodeName(QDir(folder).filePath("protocol.sqlite")).constData(), &db);
    sqliteExec(db,
               "pragma journal_mode=off; pragma synchronous=off; begin;"
               "create table DBF(LOG_ID INTEGER, PROD_CODE TEXT, OPER_DATE TEXT, OPER_TIME TEXT, WEIGHT_TOT REAL,"
               " WEIGHT_UR TEXT, WEIGHT_US TEXT, QUANT INTEGER, WEIGHT_ACC REAL, OPER_TYPE INTEGER,"
               " IS_CANCEL INTEGER)");
    sqlite3_prepare_v2(db, "insert into DBF values (?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (const JournalRow& r : rows) {
        const std::string date = r.date.toString(Qt::ISODate).toStdString();
        sqlite3_bind_int64(st, 1, r.logId);
        sqlite3_bind_text(st, 2, r.code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, r.time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, double(r.weight) / 10000);
        sqlite3_bind_text(st, 6, "1,250", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, "1,25", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 8, r.quant);
        sqlite3_bind_double(st, 9, double(r.acc) / 100000);
        sqlite3_bind_int(st, 10, r.operType);
        sqlite3_bind_int(st, 11, r.cancel);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqliteExec(db, "commit");
    sqlite3_close(db);
}

// ---- the connections --------------------------------------------------------------------------

std::unique_ptr<Database> openTables(const QString& folder, const QString& name)
{
    auto db = std::make_unique<Database>(name);
    db->setConnectionString(BuildConnectionString(folder));
    db->open();
    return db;
}

// The native tables attached under the same names, so the statement runs unchanged. With
// indexed, the catalogue gets an index on PROD_CODE, as an application would give it.
QSqlDatabase openNative(const QString& folder, const QString& name, bool indexed)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("ATTACH '%1' AS Products").arg(QDir(folder).filePath("products.sqlite")));
    q.exec(QStringLiteral("ATTACH '%1' AS Protocol").arg(QDir(folder).filePath("protocol.sqlite")));
    if (indexed)
        q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS Products.ByCode ON DBF(PROD_CODE)"));
    else
        q.exec(QStringLiteral("DROP INDEX IF EXISTS Products.ByCode"));
    return db;
}

int64_t runSummary(QSqlQuery& q, const Period& p, bool bindText)
{
    q.bindValue(QStringLiteral(":DateS"), bindText ? QVariant(p.from.toString(Qt::ISODate)) : QVariant(p.from));
    q.bindValue(QStringLiteral(":DateE"), bindText ? QVariant(p.to.toString(Qt::ISODate)) : QVariant(p.to));
    q.bindValue(QStringLiteral(":OPER_TYPE"), 2);
    if (!q.exec())
        qFatal("summary: %s", qPrintable(q.lastError().text()));
    int64_t rows = 0;
    while (q.next())
        rows += q.value(3).toLongLong() > 0;
    return rows;
}

int64_t summaryThroughModule(Database& db, const Period& p)
{
    QSqlQuery q = db.exec(summaryStatement(),
                          {{QStringLiteral("DateS"), p.from}, {QStringLiteral("DateE"), p.to}, {"OPER_TYPE", 2}});
    int64_t rows = 0;
    while (q.next())
        rows += q.value(3).toLongLong() > 0;
    return rows;
}

// The peak resident set of this process image. (getrusage's ru_maxrss would also count the
// parent's memory at fork time, which Linux carries across exec.)
long maxRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// ---- the child that measures memory -----------------------------------------------------------

int memoryChild(const QString& folder)
{
    auto db = openTables(folder, QStringLiteral("memory"));
    int64_t rows = 0;
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(stderr, "opened: %ld\n", maxRssKb());
    for (const Period& p : kPeriods) {
        rows += summaryThroughModule(*db, p);
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::fprintf(stderr, "%s: rows %lld, %ld\n", p.name, (long long)rows, maxRssKb());
    }
    std::printf("rows=%" PRId64 " maxrss_kb=%ld\n", rows, maxRssKb());
    return 0;
}

// ---- reporting ----------------------------------------------------------------------------------

class Collector : public benchmark::ConsoleReporter
{
public:
    struct Figure
    {
        double real = -1; // milliseconds per iteration, wall clock
        double cpu = -1; // milliseconds per iteration, this process's processor time
    };
    std::map<std::string, Figure> figures;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // One figure per benchmark: the median when repeated, else the single run.
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            std::string name = r.run_name.str();
            const std::string suffix = "/real_time";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.resize(name.size() - suffix.size());
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            const Figure f {r.GetAdjustedRealTime() * unit, r.GetAdjustedCPUTime() * unit};
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[name] = f;
            else if (r.run_type == Run::RT_Iteration && !medians.count(name))
                figures[name] = f;
        }
        for (const auto& kv : medians)
            figures[kv.first] = kv.second;
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, Figure> medians;
};

Collector::Figure find(const Collector& c, const std::string& name)
{
    const auto it = c.figures.find(name);
    return it == c.figures.end() ? Collector::Figure {} : it->second;
}

void printRatio(const char* what, Collector::Figure a, Collector::Figure b, const char* target)
{
    if (a.real > 0 && b.real > 0)
        std::printf("  %-46s %5.2f wall, %5.2f cpu  %s\n", what, a.real / b.real, a.cpu / b.cpu, target);
}

// What SQLite makes of a statement: one line per step of its plan.
void printPlan(const char* what, QSqlQuery q)
{
    std::printf("%s:\n", what);
    while (q.next())
        std::printf("  %d %d %s\n", q.value(0).toInt(), q.value(1).toInt(), qPrintable(q.value(3).toString()));
}

// One statement (with the year's :DateS, :DateE and :OPER_TYPE = 2 where it names them) run
// three times through the module and on the native tables: the time to read all its rows.
// Variants of the summary measured this way show where its time goes.
void timeStatement(Database& db, const QSqlDatabase& native, const QString& statement)
{
    const Period& year = kPeriods[1];
    const std::vector<std::pair<QString, QVariant>> values {
        {"DateS", year.from.toString(Qt::ISODate)}, {"DateE", year.to.toString(Qt::ISODate)}, {"OPER_TYPE", 2}};
    SqlParams params;
    for (const auto& [name, value] : values) {
        if (statement.contains(QLatin1Char(':') + name))
            params.push_back({name, value});
    }
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery viaModule = db.exec(statement, params);
        int64_t rows = 0;
        while (viaModule.next())
            ++rows;
        const qint64 moduleMs = timer.elapsed();

        QSqlQuery q(native);
        q.setForwardOnly(true);
        q.prepare(statement);
        timer.start();
        for (const SqlParam& p : params)
            q.bindValue(QLatin1Char(':') + p.name, p.value);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        int64_t nativeRows = 0;
        while (q.next())
            ++nativeRows;
        std::printf("dbf %lld ms, native %lld ms (%lld rows, %lld rows)\n",
                    (long long)moduleMs,
                    (long long)timer.elapsed(),
                    (long long)rows,
                    (long long)nativeRows);
    }
}

// ---- the benchmarks ----------------------------------------------------------------------------

void benchSummaryDbf(benchmark::State& s, Database* db, Period p)
{
    for (auto _ : s)
        benchmark::DoNotOptimize(summaryThroughModule(*db, p));
}

void benchSummaryNative(benchmark::State& s, QSqlDatabase db, Period p)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(summaryStatement());
    for (auto _ : s)
        benchmark::DoNotOptimize(runSummary(q, p, true));
}

void benchMaxLogIdDbf(benchmark::State& s, Database* db)
{
    for (auto _ : s) {
        QSqlQuery q = db->exec(QStringLiteral("select max(LOG_ID) as MAX_LOG_ID from Protocol.DBF"));
        q.next();
        benchmark::DoNotOptimize(q.value(0).toLongLong());
    }
}

void benchMaxLogIdNative(benchmark::State& s, QSqlDatabase db)
{
    QSqlQuery q(db);
    for (auto _ : s) {
        q.exec(QStringLiteral("select max(LOG_ID) as MAX_LOG_ID from Protocol.DBF"));
        q.next();
        benchmark::DoNotOptimize(q.value(0).toLongLong());
    }
}

// One weighing written to the journal per iteration, as the weighing window writes it.
void benchInsert(benchmark::State& s, Database* db)
{
    qint64 next = 0;
    {
        QSqlQuery q = db->exec(QStringLiteral("select max(LOG_ID) from Protocol.DBF"));
        q.next();
        next = q.value(0).toLongLong() + 1;
    }
    for (auto _ : s) {
        db->exec(QString::fromUtf8(kInsert),
                 {{"LOG_ID", next++},
                  {"PROD_CODE", QStringLiteral("000042")},
                  {"OPER_DATE", QDate::currentDate()},
                  {"OPER_TIME", QStringLiteral("12:00:00")},
                  {"WEIGHT_TOT", 1.2345},
                  {"WEIGHT_UR", QStringLiteral("1,250")},
                  {"WEIGHT_US", QStringLiteral("1,25")},
                  {"QUANT", 10},
                  {"WEIGHT_ACC", 0.005},
                  {"OPER_TYPE", 2}});
    }
}

// One record changed by LOG_ID per iteration, at a random row; the values are fresh on every
// run so that no update finds its value already stored (which would skip the write).
void benchUpdate(benchmark::State& s, Database* db, int rows)
{
    QRandomGenerator rng(5);
    // The first lookup builds the LOG_ID index; it is kept from then on.
    db->exec(QString::fromUtf8(kUpdate), {{"QUANT", 0}, {"LOG_ID", 1}});
    qint64 quant = 1000000 + QRandomGenerator::global()->bounded(1000000000);
    for (auto _ : s)
        db->exec(QString::fromUtf8(kUpdate), {{"QUANT", quant++}, {"LOG_ID", 1 + int(rng.bounded(rows))}});
    QSqlQuery q = db->exec(QStringLiteral("select count(*) from Protocol.DBF where QUANT = :q"), {{"q", quant - 1}});
    if (!q.next() || q.value(0).toLongLong() != 1)
        s.SkipWithError("the last update is not in the table");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--summary-memory") {
        QCoreApplication app(argc, argv);
        return memoryChild(QString::fromLocal8Bit(argv[2]));
    }
    const bool showPlan = argc >= 2 && std::string(argv[1]) == "--plan";
    const QString timedStatement =
        argc == 3 && std::string(argv[1]) == "--statement" ? QString::fromUtf8(argv[2]) : QString();
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);

    // BENCH_DATA_DIR keeps the generated files between runs (made when missing); by default
    // they live in a temporary folder removed at the end.
    QTemporaryDir tmp;
    const QString root =
        qEnvironmentVariableIsSet("BENCH_DATA_DIR") ? qEnvironmentVariable("BENCH_DATA_DIR") : tmp.path();
    const QString big = QDir(root).filePath("big");
    const QString small = QDir(root).filePath("small");
    if (!QFileInfo::exists(big)) {
        std::fprintf(stderr,
                     "Generating %d journal rows and %d products in %s ...\n",
                     kBigJournal,
                     kBigCatalogue,
                     qPrintable(root));
        generate(big, kBigJournal, kBigCatalogue, true);
        generate(small, kSmallJournal, kSmallCatalogue, false);
    }

    std::unique_ptr<Database> bigDb;
    std::unique_ptr<Database> smallDb;
    try {
        bigDb = openTables(big, QStringLiteral("big"));
        smallDb = openTables(small, QStringLiteral("small"));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QSqlDatabase nativePlain = openNative(big, QStringLiteral("native"), false);
    QSqlDatabase nativeIndexed = openNative(big, QStringLiteral("native-indexed"), true);

    if (!timedStatement.isEmpty()) {
        timeStatement(*bigDb, nativePlain, timedStatement);
        return 0;
    }
    if (showPlan) {
        const QString explain = QStringLiteral("explain query plan ") + summaryStatement();
        printPlan("dbf",
                  bigDb->exec(explain, {{"DateS", kPeriods[1].from}, {"DateE", kPeriods[1].to}, {"OPER_TYPE", 2}}));
        QSqlQuery q(nativePlain);
        q.prepare(explain);
        q.bindValue(QStringLiteral(":DateS"), kPeriods[1].from.toString(Qt::ISODate));
        q.bindValue(QStringLiteral(":DateE"), kPeriods[1].to.toString(Qt::ISODate));
        q.bindValue(QStringLiteral(":OPER_TYPE"), 2);
        q.exec();
        printPlan("native", std::move(q));
        return 0;
    }

    for (const Period& p : kPeriods) {
        const std::string base = std::string("summary/") + p.name;
        benchmark::RegisterBenchmark((base + "/dbf").c_str(), benchSummaryDbf, bigDb.get(), p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((base + "/native").c_str(), benchSummaryNative, nativePlain, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((base + "/native-indexed").c_str(), benchSummaryNative, nativeIndexed, p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("max_log_id/dbf", benchMaxLogIdDbf, bigDb.get())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("max_log_id/native", benchMaxLogIdNative, nativePlain)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (Database* db : {smallDb.get(), bigDb.get()}) {
        const int rows = db == smallDb.get() ? kSmallJournal : kBigJournal;
        benchmark::RegisterBenchmark(("insert/" + std::to_string(rows)).c_str(), benchInsert, db)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("update/" + std::to_string(rows)).c_str(), benchUpdate, db, rows)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nRatios (targets in brackets; on a busy machine the processor-time ratio is the steadier)\n");
    for (const Period& p : kPeriods) {
        const std::string base = std::string("summary/") + p.name;
        printRatio(("summary, " + std::string(p.name) + ": dbf / native").c_str(),
                   find(collector, base + "/dbf"),
                   find(collector, base + "/native"),
                   "[<= 1.25]");
        printRatio(("summary, " + std::string(p.name) + ": dbf / native with code index").c_str(),
                   find(collector, base + "/dbf"),
                   find(collector, base + "/native-indexed"),
                   "");
    }
    printRatio(
        "max(LOG_ID): dbf / native", find(collector, "max_log_id/dbf"), find(collector, "max_log_id/native"), "");
    printRatio("insert: 1,000,000 rows / 1,000 rows",
               find(collector, "insert/1000000"),
               find(collector, "insert/1000"),
               "[0.5 .. 2]");
    printRatio("update: 1,000,000 rows / 1,000 rows",
               find(collector, "update/1000000"),
               find(collector, "update/1000"),
               "[0.5 .. 2]");

    bigDb.reset();
    smallDb.reset();
    nativePlain.close();
    nativeIndexed.close();

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--summary-memory"), big});
    child.waitForFinished(-1);
    std::printf("  peak memory of a process running the summary: %s  [< 100 MB]\n",
                child.readAllStandardOutput().trimmed().constData());
    return 0;
}
