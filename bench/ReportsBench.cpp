// The per-product report of a busy month: 10,000 journal rows of one product.
//  - the detail statement through the program's connection into the window's snapshot;
//  - laying the per-product template out over its pages;
//  - the whole print to PDF, as the preview's "save as PDF" writes it (target: under 5 s).
// The tables are made in a temporary folder through the program's connection.
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"
#include "reports/ReportEngine.h"
#include "reports/ReportExpression.h"
#include "reports/ReportQuery.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportStatements.h"
#include "reports/SnapshotDataset.h"

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The journal gets exactly this many rows, and the constructor aborts the run if the detail
// statement reads any other count.
constexpr int kRows = 10000;
// The rows are dated from this day to 29 days later, because i * 30 / kRows with i = 9999 gives
// 299970 / 10000 = 29. DateS..DateE in the fixture, and 01.06.2023..30.06.2023 in prepareEngine,
// cover the same span.
const QDate kMonthStart(2023, 6, 1);

// On a memory file system where there is one: the fixture is written record by record, and
// each record waits for the disk.
QString scratchTemplate()
{
    // An empty template tells Fixture to use QTemporaryDir's default location.
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/bench_reports-XXXXXX")
                                                              : QString();
}

struct Fixture
{
    // The temporary directory is declared before db and detail, so it is built first and destroyed
    // last, and the data folder outlives the connection that uses it.
    QTemporaryDir dir = scratchTemplate().isEmpty() ? QTemporaryDir() : QTemporaryDir(scratchTemplate());
    Database db {QStringLiteral("reportsBench")};
    ReportQuery detail;

    // Creates the empty tables in the temporary folder, opens the program's connection on them and
    // fills them. It then opens the detail statement once and aborts unless it returns exactly
    // kRows rows, so every benchmark starts from a checked snapshot.
    Fixture()
    {
        const QString data = dir.filePath(QStringLiteral("Data"));
        TableDefs::createEmptyTables(data);
        db.setConnectionString(BuildConnectionString(data));
        db.open();
        db.exec(QStringLiteral("insert into Products.dbf (PROD_ID,PROD_CODE,PROD_NAME) values (1,'000001','Болт М8')"));
        // The recursive n(i) yields 0 .. ROWS - 1. LOG_ID is i + 1 and the time is i * 259 seconds
        // into the day, so i = 100 gives 25900 s, which is 07:11:40. Every row has product 000001,
        // OPER_TYPE 2 and IS_CANCEL 0.
        db.exec(
            QStringLiteral(
                "insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, "
                "WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL)\r\n"
                "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < :ROWS)\r\n"
                "select i + 1, '000001', date(:START, '+' || (i * 30 / :ROWS) || ' days'),\r\n"
                "  printf('%02d:%02d:%02d', (i * 259 % 86400) / 3600, (i * 259 % 86400) / 60 % 60, i * 259 % 60),\r\n"
                "  0.125 * (i % 20000), '12,5', '12,5', i % 500, 0.05, 2, 0 from n"),
            {{"ROWS", kRows}, {"START", kMonthStart}});
        // The parameters select the whole generated month: product 000001 and operation type 2, as
        // every inserted row has.
        detail.lines = ReportStatements::detReportLines();
        detail.setParam(QStringLiteral("DateS"), kMonthStart);
        detail.setParam(QStringLiteral("DateE"), kMonthStart.addDays(29));
        detail.setParam(QStringLiteral("Prod"), QStringLiteral("000001"));
        detail.setParam(QStringLiteral("OPER_TYPE"), 2);
        detail.open(db);
        if (detail.rowCount() != kRows)
            qFatal("the detail read %d rows, not %d", detail.rowCount(), kRows);
    }
};

Fixture& fixture()
{
    // The fixture is built on first call only and lives until the program exits. main calls this
    // before running the benchmarks, so the setup is never timed.
    static Fixture instance;
    return instance;
}

void prepareEngine(ReportEngine& engine, const SnapshotDataset& dataset)
{
    engine.loadFromFile(QStringLiteral(REPORTS_SOURCE_DIR "/DetReport.fr3"));
    // The engine keeps the dataset's address. Each benchmark declares the dataset before the
    // engine, so the engine is destroyed first.
    engine.bindDataset(QStringLiteral("rdbReport"), &dataset);
    // The variables are passed as quoted expression texts; the dates match the fixture's range.
    engine.setVariable(QStringLiteral("DateS"), ReportExpression::quoted(QStringLiteral("01.06.2023")));
    engine.setVariable(QStringLiteral("DateE"), ReportExpression::quoted(QStringLiteral("30.06.2023")));
    engine.setVariable(QStringLiteral("Operation"), ReportExpression::quoted(QStringLiteral("Расход")));
    engine.setVariable(QStringLiteral("RecType"), ReportExpression::quoted(QStringLiteral("Активные")));
    engine.setVariable(QStringLiteral("ProdCode"), ReportExpression::quoted(QStringLiteral("000001")));
    engine.setVariable(QStringLiteral("ProdName"), ReportExpression::quoted(QStringLiteral("Болт М8")));
}

void BM_DetailMonthQuery(benchmark::State& state)
{
    Fixture& f = fixture();
    // Each iteration opens the statement again on the same connection, so the time covers running
    // the statement and reading its rows.
    for (auto _ : state) {
        f.detail.open(f.db);
        benchmark::DoNotOptimize(f.detail.rowCount());
    }
    state.counters["rows"] = f.detail.rowCount();
}
BENCHMARK(BM_DetailMonthQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DetailLayout(benchmark::State& state)
{
    Fixture& f = fixture();
    // The dataset and the engine are prepared outside the loop, so only engine.prepare() is
    // measured.
    SnapshotDataset dataset(f.detail.model(), {QStringLiteral("OPER_DATE")});
    ReportEngine engine;
    prepareEngine(engine, dataset);
    int pages = 0;
    // pages keeps the page count of the last iteration.
    for (auto _ : state)
        pages = engine.prepare().pageCount();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_DetailLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DetailToPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    SnapshotDataset dataset(f.detail.model(), {QStringLiteral("OPER_DATE")});
    ReportEngine engine;
    prepareEngine(engine, dataset);
    // The PDF goes into the fixture's temporary folder, and each iteration overwrites it.
    const QString path = f.dir.filePath(QStringLiteral("detail.pdf"));
    for (auto _ : state) {
        const PreparedReport report = engine.prepare();
        ReportRenderer::writePdf(report, path);
    }
    // The size comes from the file written by the last iteration. target_s only reports the
    // 5-second goal beside the measured time.
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["target_s"] = 5;
}
// Wall-clock time is reported, so writing the file counts in full.
BENCHMARK(BM_DetailToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A platform the caller sets is kept; otherwise offscreen lets the benchmark run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt receives argc first and may remove its own options before Google Benchmark parses the
    // rest.
    QGuiApplication app(argc, argv); // fonts, for measuring and painting text
    benchmark::Initialize(&argc, argv);
    // The fixture is built here, so the row check fails before any benchmark starts.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
