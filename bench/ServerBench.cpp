// The store on a PostgreSQL server beside the .DBF store, on the same journal of 1,000,000 rows
// (one year of weighings) and catalogue of 100,000 products:
//  - the weighing write path: the weighing window's ProtocolJournal::Insert, which takes the
//    table's write lock, reads max(LOG_ID), inserts the row and commits;
//  - the reports window's summary statement for the whole year.
// The .DBF pair is generated in a temporary folder and copied to a server that the benchmark
// starts there (initdb, Unix socket only, fsync on as a real server) with scales-db's import.
#include "app/AppError.h"
#include "bench/BenchTables.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "reports/ReportStatements.h"
#include "tests/common/PgServer.h"
#include "tools/scales-db/ServerStore.h"
#include "weighing/ProtocolJournal.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kJournal = 1000000;
constexpr int kCatalogue = 100000;

// The reports window's summary statement, as the window runs it with only active rows. A
// function, not a constant: the statement's lines are themselves made at start-up.
QString summaryStatement()
{
    return ReportStatements::text(ReportStatements::sumReportLines());
}

void benchWrite(benchmark::State& s, Database* db)
{
    ProtocolJournal journal(*db);
    journal.open();
    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000001");
    row.OperDate = QDate(2023, 12, 31);
    row.OperTime = QStringLiteral("12:00:00");
    row.WeightTot = 1.234;
    row.WeightUR = QStringLiteral("12,345");
    row.WeightUS = QStringLiteral("12,345");
    row.Quant = 100;
    row.WeightAcc = 0.0005;
    row.OperType = 2;
    try {
        for (auto _ : s)
            journal.insert(row);
    } catch (const AppError& e) {
        s.SkipWithError(e.what());
    }
}

void benchSummary(benchmark::State& s, Database* db)
{
    const SqlParams p = {{QStringLiteral("DateS"), QDate(2023, 1, 1)},
                         {QStringLiteral("DateE"), QDate(2023, 12, 31)},
                         {QStringLiteral("OPER_TYPE"), 2}};
    qint64 rows = 0;
    for (auto _ : s) {
        QSqlQuery q = db->exec(summaryStatement(), p);
        rows = 0;
        while (q.next()) {
            q.value(3);
            q.value(4);
            ++rows;
        }
    }
    s.counters["groups"] = double(rows);
}

// Keeps the median real time of each benchmark, for the ratios printed at the end.
class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !ms.count(r.run_name.str()))
                ms[r.run_name.str()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 0.001 : 1.0);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ms[r.run_name.str()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 0.001 : 1.0);
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    const QString reason = PgServer::unavailableReason();
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(reason));
        return 1;
    }
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).filePath("Data");
    std::fprintf(stderr, "Generating %d journal rows and %d products ...\n", kJournal, kCatalogue);
    writeBenchTables(folder, kJournal, kCatalogue);

    PgServer server;
    server.setDurable(true);
    QString error;
    if (!server.start(&error) || !server.createDatabase(QStringLiteral("bench"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString connection = server.connectionString(QStringLiteral("bench"));
    QElapsedTimer clock;
    clock.start();
    try {
        ServerStore::importFolder(serverAddressOf(connection), folder, false);
    } catch (const AppError& e) {
        std::fprintf(stderr, "import: %s\n", e.what());
        return 1;
    }
    const qint64 importMs = clock.elapsed();

    Database files(QStringLiteral("files"));
    Database onServer(QStringLiteral("server"));
    try {
        files.setConnectionString(BuildConnectionString(folder));
        files.open();
        onServer.setConnectionString(connection);
        onServer.open();
        onServer.exec(QStringLiteral("analyze"));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    benchmark::RegisterBenchmark("write/dbf", benchWrite, &files)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("write/server", benchWrite, &onServer)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("summary/year/dbf", benchSummary, &files)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("summary/year/server", benchSummary, &onServer)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nimport of the pair by scales-db: %.1f s\n", double(importMs) / 1000.0);
    // Run names carry suffixes such as "/iterations:3/real_time".
    const auto find = [&](const std::string& name) {
        for (const auto& [key, ms] : collector.ms) {
            if (key.rfind(name + "/", 0) == 0 || key == name)
                return ms;
        }
        return 0.0;
    };
    const auto ratio = [&](const char* a, const char* b) {
        if (find(a) > 0 && find(b) > 0)
            std::printf("%-40s %.2f\n", (std::string(a) + " / " + b).c_str(), find(a) / find(b));
    };
    ratio("write/server", "write/dbf");
    ratio("summary/year/server", "summary/year/dbf");
    return 0;
}
