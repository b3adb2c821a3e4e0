// What one weighing, one product added and one update cost on a journal of 10,000,000 rows
// against a journal of 1,000, in one run:
//  - the weighing write path as the weighing window runs it: max(LOG_ID), then the insert;
//  - opening the weighing window: max(LOG_ID), then its journal list;
//  - a product added as the product editor adds it: max(PROD_ID), then the insert (10,000,000
//    products against 1,000);
//  - one update by LOG_ID at a random row;
//  - in child processes: the program's start-up with the big journal, until the main window is
//    shown, and the peak resident memory of a process that opens the big tables, opens the
//    weighing window, writes weighings, adds a product and updates by LOG_ID.
// Every write reaches the disk before it returns. The files are generated in a temporary folder
// (BENCH_DATA_DIR keeps them) by writing records straight from a template.
#include "app/AppError.h"
#include "app/AppWindows.h"
#include "app/ApplicationTitle.h"
#include "app/MsgBox.h"
#include "app/ScalesApplication.h"
#include "catalogue/ProductEditorText.h"
#include "catalogue/fMain.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "data/TableDefs.h"
#include "weighing/ProtocolJournal.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr int kSmall = 1000;
constexpr int kBig = 10000000;

// ---- generation: records patched into a template and written in large blocks --------------

// Writes v right-aligned into the `width` bytes at p (blanks before it).
void putNumber(char* p, int width, int64_t v)
{
    std::memset(p, ' ', size_t(width));
    char* q = p + width;
    do {
        *--q = char('0' + v % 10);
        v /= 10;
    } while (v > 0 && q > p);
}

// Writes `count` records made by fill(i, record) after the header of a table that
// TableDefs::createEmptyTables made, sets the count and flushes the file to the disk.
template<typename Fill>
void fillTable(const QString& path, int64_t count, int recordLength, Fill fill)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0)
        qFatal("cannot open %s", qPrintable(path));
    const off_t header = ::lseek(fd, 0, SEEK_END) - 1; // over the end marker
    std::vector<char> block;
    const int64_t perBlock = (8 << 20) / recordLength;
    off_t at = header;
    for (int64_t first = 0; first < count; first += perBlock) {
        const int64_t n = std::min(perBlock, count - first);
        block.resize(size_t(n * recordLength));
        for (int64_t i = 0; i < n; ++i)
            fill(first + i, block.data() + i * recordLength);
        if (::pwrite(fd, block.data(), block.size(), at) != ssize_t(block.size()))
            qFatal("cannot write %s", qPrintable(path));
        at += off_t(block.size());
    }
    const char end = 0x1A;
    const unsigned char n[4] = {uchar(count), uchar(count >> 8), uchar(count >> 16), uchar(count >> 24)};
    if (::pwrite(fd, &end, 1, at) != 1 || ::pwrite(fd, n, 4, 4) != 4 || ::fsync(fd) != 0)
        qFatal("cannot write %s", qPrintable(path));
    ::close(fd);
}

// A record layout with the offsets of the program's table definitions, and a template record.
struct Layout
{
    std::vector<DbfField> fields;
    int length = 1;
    std::string blank;

    explicit Layout(std::vector<DbfField> f) : fields(std::move(f))
    {
        for (DbfField& field : fields) {
            field.offset = length;
            length += field.length;
        }
        blank.assign(size_t(length), ' ');
    }
    const DbfField& field(const char* name) const
    {
        for (const DbfField& f : fields) {
            if (f.name == name)
                return f;
        }
        qFatal("no field %s", name);
    }
    // Text left-aligned, numbers right-aligned, as a program writes them.
    void set(std::string& record, const char* name, const std::string& value) const
    {
        const DbfField& f = field(name);
        const bool right = f.type == 'N';
        const size_t pad = size_t(f.length) - std::min(value.size(), size_t(f.length));
        record.replace(
            size_t(f.offset), size_t(f.length), right ? std::string(pad, ' ') + value : value + std::string(pad, ' '));
    }
    int offset(const char* name) const { return field(name).offset; }
};

// Protocol.DBF: `rows` weighings with LOG_ID 1 and up, a year of dates, 1,000 product codes.
void makeJournal(const QString& folder, int64_t rows)
{
    const Layout l(TableDefs::protocolFields());
    std::string tmpl = l.blank;
    l.set(tmpl, "OPER_TIME", "12:00:00");
    l.set(tmpl, "WEIGHT_TOT", "1.2345");
    l.set(tmpl, "WEIGHT_UR", "1,250");
    l.set(tmpl, "WEIGHT_US", "1,25");
    l.set(tmpl, "WEIGHT_ACC", "0.00500");
    l.set(tmpl, "OPER_TYPE", "2");
    l.set(tmpl, "IS_CANCEL", "0");
    const int id = l.offset("LOG_ID");
    const int code = l.offset("PROD_CODE");
    const int date = l.offset("OPER_DATE");
    const int quant = l.offset("QUANT");
    fillTable(QDir(folder).filePath("Protocol.DBF"), rows, l.length, [&](int64_t i, char* rec) {
        std::memcpy(rec, tmpl.data(), size_t(l.length));
        putNumber(rec + id, 10, i + 1);
        char text[16];
        std::snprintf(text, sizeof text, "%06d", int(i * 7919 % 1000));
        std::memcpy(rec + code, text, 6);
        const QDate d = QDate(2023, 1, 1).addDays(i * 365 / std::max<int64_t>(rows, 1));
        std::snprintf(text, sizeof text, "%04d%02d%02d", d.year(), d.month(), d.day());
        std::memcpy(rec + date, text, 8);
        putNumber(rec + quant, 10, i % 2000);
    });
}

// Products.DBF: the off-catalogue row (PROD_ID 0) and `count` products with PROD_ID 1 and up.
void makeCatalogue(const QString& folder, int64_t count)
{
    const Layout l(TableDefs::productsFields());
    std::string tmpl = l.blank;
    l.set(tmpl, "PROD_UW_R", "1,250");
    l.set(tmpl, "PROD_UW_S", "1,25");
    l.set(tmpl, "PROD_UWACC", "0.00500");
    l.set(tmpl, "PROD_PACKW", "0.1250");
    l.set(tmpl, "PROD_WLPAR", "10");
    l.set(tmpl, "PROD_WHPAR", "100");
    std::string off = l.blank;
    l.set(off, "PROD_ID", "0");
    l.set(off, "PROD_CODE", "000000");
    // " Товары не из справочника" in code page 1251.
    l.set(off, "PROD_NAME", " \xD2\xEE\xE2\xE0\xF0\xFB \xED\xE5 \xE8\xE7 \xF1\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA\xE0");
    const int id = l.offset("PROD_ID");
    const int code = l.offset("PROD_CODE");
    const int name = l.offset("PROD_NAME");
    fillTable(QDir(folder).filePath("Products.DBF"), count + 1, l.length, [&](int64_t i, char* rec) {
        if (i == 0) {
            std::memcpy(rec, off.data(), size_t(l.length));
            return;
        }
        std::memcpy(rec, tmpl.data(), size_t(l.length));
        putNumber(rec + id, 10, i);
        char text[32];
        std::snprintf(text, sizeof text, "%06d", int(i % 1000000));
        std::memcpy(rec + code, text, 6);
        const int n = std::snprintf(text, sizeof text, "Product %lld", (long long)i);
        std::memcpy(rec + name, text, size_t(n));
    });
}

void makeFolder(const QString& folder, int64_t journal, int64_t catalogue)
{
    TableDefs::createEmptyTables(folder);
    makeJournal(folder, journal);
    makeCatalogue(folder, catalogue);
}

std::unique_ptr<Database> openTables(const QString& folder, const QString& name)
{
    auto db = std::make_unique<Database>(name);
    db->setConnectionString(BuildConnectionString(folder));
    db->open();
    return db;
}

ProtocolJournal::Row weighingRow()
{
    ProtocolJournal::Row row;
    row.ProdCode = QStringLiteral("000042");
    row.OperDate = QDate::currentDate();
    row.OperTime = QStringLiteral("12:00:00");
    row.WeightTot = 1.2345;
    row.WeightUR = QStringLiteral("1,250");
    row.WeightUS = QStringLiteral("1,25");
    row.Quant = 10;
    row.WeightAcc = 0.005;
    row.OperType = 2;
    return row;
}

// A product added as the product editor adds it: the next PROD_ID from max(PROD_ID), then the insert.
void addProduct(Database& db, int n)
{
    QSqlQuery q = db.exec(ProductEditorText::maxIdSql());
    const qlonglong id = q.next() ? q.value(0).toLongLong() + 1 : 1;
    q.finish();
    db.exec(ProductEditorText::comInsProdSql(),
            {{"PROD_ID", id},
             {"PROD_CODE", QStringLiteral("%1").arg(n % 1000000, 6, 10, QLatin1Char('0'))},
             {"PROD_NAME", QStringLiteral("Новый товар %1").arg(n)},
             {"PROD_UW_R", QStringLiteral("1,250")},
             {"PROD_UW_S", QStringLiteral("1,25")},
             {"PROD_UWACC", 0.0005},
             {"PROD_PACKW", 0.0},
             {"PROD_WLPAR", 0.0},
             {"PROD_WHPAR", 0.0}});
}

// The reports window's update by LOG_ID, setting the count instead of the flag to a value no row
// holds yet, so that every iteration really writes (an unchanged record is not written again).
const QString kUpdate = QStringLiteral("update Protocol.DBF set\r\n  QUANT = :QUANT\r\n  where (LOG_ID = :LOG_ID)");

long vmHwmKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// ---- the children -----------------------------------------------------------------------------

// Opens the tables of `folder` and of `catalogue`, and runs every path measured here once more.
int memoryChild(const QString& folder, const QString& catalogue)
{
    try {
        QElapsedTimer t;
        t.start();
        auto db = openTables(folder, QStringLiteral("journal"));
        ProtocolJournal journal(*db);
        journal.open();
        SnapshotModel list;
        journal.load(list);
        const qint64 firstOpen = t.elapsed();
        for (int i = 0; i < 10; ++i) {
            journal.insert(weighingRow());
            journal.load(list);
        }
        QRandomGenerator rng(3);
        for (int i = 0; i < 10; ++i)
            db->exec(kUpdate, {{"QUANT", 1000000 + i}, {"LOG_ID", 1 + int(rng.bounded(kBig))}});
        auto products = openTables(catalogue, QStringLiteral("catalogue"));
        t.restart();
        addProduct(*products, 1);
        const qint64 firstAdd = t.elapsed();
        for (int i = 2; i <= 10; ++i)
            addProduct(*products, i);
        std::printf("first_window_ms=%lld first_product_ms=%lld listed=%d maxrss_kb=%ld\n",
                    (long long)firstOpen,
                    (long long)firstAdd,
                    list.rowCount(),
                    vmHwmKb());
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// The program's start-up with the data folder beside `exe`: every window made, the tables opened,
// the catalogue read, the main window shown.
int startUpChild(int argc, char** argv, const QString& exe, qint64 launchedMs)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ScalesApplication app(argc, argv);
    setApplicationTitle(scalesApplicationTitle());
    MsgBox::setTestMode(true);
    QElapsedTimer t;
    t.start();
    AppWindows windows(exe, {});
    windows.frmMain->show();
    QCoreApplication::processEvents();
    const qint64 inMain = t.elapsed();
    const qint64 sinceLaunch = QDateTime::currentMSecsSinceEpoch() - launchedMs;
    std::printf("startup_in_main_ms=%lld startup_since_launch_ms=%lld products=%d maxrss_kb=%ld\n",
                (long long)inMain,
                (long long)sinceLaunch,
                windows.frmMain->qryProducts->rowCount(),
                vmHwmKb());
    return 0;
}

// ---- the benchmarks ---------------------------------------------------------------------------

struct Folders
{
    QString small; // 1,000 journal rows, 1,000 products
    QString big; // 10,000,000 journal rows, 1,000 products
    QString bigCatalogue; // no journal rows, 10,000,000 products
};
Folders g_folders;
std::map<std::string, std::unique_ptr<Database>> g_open;

Database& tables(const QString& folder)
{
    auto& slot = g_open[folder.toStdString()];
    if (!slot)
        slot = openTables(folder, folder);
    return *slot;
}

const QString& folderOf(int64_t rows, bool catalogue)
{
    if (rows == kSmall)
        return g_folders.small;
    return catalogue ? g_folders.bigCatalogue : g_folders.big;
}

void BM_Weighing(benchmark::State& s)
{
    Database& db = tables(folderOf(s.range(0), false));
    ProtocolJournal journal(db);
    journal.open(); // builds the LOG_ID index: not timed
    const ProtocolJournal::Row row = weighingRow();
    for (auto _ : s)
        benchmark::DoNotOptimize(journal.insert(row));
}

void BM_OpenWindow(benchmark::State& s)
{
    Database& db = tables(folderOf(s.range(0), false));
    ProtocolJournal journal(db);
    SnapshotModel list;
    journal.open();
    for (auto _ : s) {
        journal.open();
        journal.load(list);
    }
}

// The list after the window has written ten weighings: their ten rows, newest first.
void BM_ListAfterTen(benchmark::State& s)
{
    Database& db = tables(folderOf(s.range(0), false));
    ProtocolJournal journal(db);
    SnapshotModel list;
    journal.open();
    for (int i = 0; i < 10; ++i)
        journal.insert(weighingRow());
    for (auto _ : s)
        journal.load(list);
    if (list.rowCount() != 10)
        s.SkipWithError("the list does not hold the ten rows written");
}

void BM_AddProduct(benchmark::State& s)
{
    Database& db = tables(folderOf(s.range(0), true));
    addProduct(db, 0); // builds the PROD_ID index: not timed
    int n = 1;
    for (auto _ : s)
        addProduct(db, n++);
}

void BM_Update(benchmark::State& s)
{
    const int64_t rows = s.range(0);
    Database& db = tables(folderOf(rows, false));
    db.exec(kUpdate, {{"QUANT", 0}, {"LOG_ID", 1}}); // builds the LOG_ID index: not timed
    QRandomGenerator rng(5);
    qint64 quant = 1000000 + QRandomGenerator::global()->bounded(1000000000);
    qint64 logId = 0;
    for (auto _ : s) {
        logId = 1 + rng.bounded(quint32(rows));
        db.exec(kUpdate, {{"QUANT", ++quant}, {"LOG_ID", logId}});
    }
    QSqlQuery q = db.exec(QStringLiteral("select QUANT from Protocol.DBF where LOG_ID = :id"), {{"id", logId}});
    if (!q.next() || q.value(0).toLongLong() != quant)
        s.SkipWithError("the last update is not in the table");
}

class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, std::pair<double, double>> figures; // name -> (wall, cpu) in µs

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && r.run_type != Run::RT_Iteration)
                continue;
            std::string name = r.run_name.str();
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e6;
            if (median || !figures.count(name) || !medians.count(name))
                figures[name] = {r.GetAdjustedRealTime() * unit, r.GetAdjustedCPUTime() * unit};
            if (median)
                medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> medians;
};

void printRatio(const Collector& c, const char* what, const std::string& name, const char* target)
{
    const auto big = c.figures.find(name + "/" + std::to_string(kBig) + "/real_time");
    const auto small = c.figures.find(name + "/" + std::to_string(kSmall) + "/real_time");
    if (big == c.figures.end() || small == c.figures.end())
        return;
    std::printf("  %-52s %5.2f wall, %5.2f cpu  %s\n",
                what,
                big->second.first / small->second.first,
                big->second.second / small->second.second,
                target);
}

QString runChild(const QStringList& args)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    const QString err = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    if (child.exitCode() != 0)
        out += QStringLiteral(" (failed: %1)").arg(err);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--memory") {
        QCoreApplication app(argc, argv);
        return memoryChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && std::string(argv[1]) == "--start-up")
        return startUpChild(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());

    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root =
        qEnvironmentVariableIsSet("BENCH_DATA_DIR") ? qEnvironmentVariable("BENCH_DATA_DIR") : tmp.path();
    g_folders = {
        QDir(root).filePath("small/Data"), QDir(root).filePath("big/Data"), QDir(root).filePath("catalogue/Data")};
    if (!QFileInfo::exists(g_folders.bigCatalogue)) {
        std::fprintf(stderr, "Generating %d journal rows and %d products in %s ...\n", kBig, kBig, qPrintable(root));
        QElapsedTimer t;
        t.start();
        makeFolder(g_folders.small, kSmall, kSmall);
        makeFolder(g_folders.big, kBig, kSmall);
        makeFolder(g_folders.bigCatalogue, 0, kBig);
        std::fprintf(stderr, "... %.1f s\n", t.elapsed() / 1000.0);
    }

    for (int64_t rows : {int64_t(kSmall), int64_t(kBig)}) {
        benchmark::RegisterBenchmark("weighing", BM_Weighing)->Arg(rows)->Unit(benchmark::kMicrosecond)->UseRealTime();
        benchmark::RegisterBenchmark("open_window", BM_OpenWindow)
            ->Arg(rows)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("list_after_ten", BM_ListAfterTen)
            ->Arg(rows)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("add_product", BM_AddProduct)
            ->Arg(rows)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("update", BM_Update)->Arg(rows)->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    g_open.clear();

    std::printf("\nRatios 10,000,000 / 1,000 rows (targets in brackets)\n");
    printRatio(collector, "weighing: max(LOG_ID), then the insert", "weighing", "[<= 1.5]");
    printRatio(collector, "opening the weighing window: max, then the list", "open_window", "[<= 1.5]");
    printRatio(collector, "the list after ten weighings", "list_after_ten", "");
    printRatio(collector, "product added: max(PROD_ID), then the insert", "add_product", "[<= 1.5]");
    printRatio(collector, "update by LOG_ID", "update", "[<= 1.3 at 1,000,000]");

    // The program's data folder is Data beside its executable.
    const QString exe = QDir(QFileInfo(g_folders.big).path()).filePath("scales");
    std::printf("\nStart-up with the 10,000,000-row journal (under 1 s):\n  %s\n",
                qPrintable(runChild({"--start-up", exe, QString::number(QDateTime::currentMSecsSinceEpoch())})));
    std::printf("A process on the 10,000,000-row journal and catalogue (peak below 64 MB):\n  %s\n",
                qPrintable(runChild({"--memory", g_folders.big, g_folders.bigCatalogue})));
    benchmark::Shutdown();
    return 0;
}
