// The catalogue window with 1,000 and 100,000 products, in one run:
//  - start-up: every window created in the program's order, the tables opened and the
//    catalogue read, until the main window is shown;
//  - one search keystroke in the name field and in the code field (the current row moves by a
//    lookup in the name- or code-ordered index, the grid follows);
//  - the index lookup of a name search on its own;
//  - one press of a sort button (the grid shows the list in another order).
// The tables are generated in a temporary folder that is removed at the end.
#include "app/AppWindows.h"
#include "app/ApplicationTitle.h"
#include "app/MsgBox.h"
#include "app/ScalesApplication.h"
#include "catalogue/ProductOrderModel.h"
#include "catalogue/fMain.h"
#include "data/SnapshotModel.h"
#include "data/TableDefs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

const char* const kWords[] = {"Болт",
                              "Винт",
                              "Гайка",
                              "Шайба",
                              "Шуруп",
                              "Гвоздь",
                              "Саморез",
                              "Дюбель",
                              "Анкер",
                              "Заклёпка",
                              "Скоба",
                              "Хомут",
                              "Петля",
                              "Уголок",
                              "Пластина",
                              "Шплинт"};

QString productName(int i)
{
    return QStringLiteral("%1 М%2 партия %3").arg(QString::fromUtf8(kWords[i % 16])).arg(i % 37 + 3).arg(i / 16);
}

QString productCode(int i)
{
    // Spread over the code range in no particular order.
    return QString::number((qint64(i) * 7919 + 13) % 1000000).rightJustified(6, '0');
}

void put(QByteArray& record, int& at, const QByteArray& value, int width, bool right)
{
    const QByteArray v = value.left(width);
    const QByteArray pad(width - v.size(), ' ');
    record.replace(at, width, right ? pad + v : v + pad);
    at += width;
}

// Products.DBF with the off-catalogue row and `count` products, written record by record in
// the layout of the program's table definitions.
void makeTables(const QString& folder, int count)
{
    TableDefs::createEmptyTables(folder);
    int length = 1;
    for (const DbfField& f : TableDefs::productsFields())
        length += f.length;
    QStringEncoder cp1251("windows-1251");
    QFile file(QDir(folder).filePath("Products.DBF"));
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    file.seek(file.size() - 1); // over the end marker
    QByteArray buffer;
    for (int i = 0; i <= count; ++i) {
        QByteArray record(length, ' ');
        int at = 1;
        const bool off = i == 0;
        put(record, at, QByteArray::number(i), 10, true);
        put(record, at, off ? "000000" : productCode(i).toLatin1(), 6, false);
        put(record, at, cp1251.encode(off ? QStringLiteral(" Товары не из справочника") : productName(i)), 150, false);
        put(record, at, off ? "" : "1,250", 12, false);
        put(record, at, off ? "" : "1,25", 12, false);
        put(record, at, off ? "" : "0.00500", 12, true);
        put(record, at, off ? "" : "0.1250", 12, true);
        put(record, at, off ? "" : "10", 10, true);
        put(record, at, off ? "" : "100", 10, true);
        buffer += record;
    }
    file.write(buffer);
    file.write("\x1A", 1);
    const quint32 n = quint32(count + 1);
    const char header[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    file.seek(4);
    file.write(header, 4);
}

// One installation per catalogue size, made once for the whole run.
struct Installation
{
    QTemporaryDir dir;
    QString exe;
};

Installation& installation(int count)
{
    static std::map<int, std::unique_ptr<Installation>> made;
    auto& slot = made[count];
    if (!slot) {
        slot = std::make_unique<Installation>();
        slot->exe = slot->dir.filePath("scales");
        makeTables(slot->dir.filePath("Data"), count);
    }
    return *slot;
}

void BM_StartUp(benchmark::State& state)
{
    const int count = int(state.range(0));
    Installation& inst = installation(count);
    for (auto _ : state) {
        auto windows = std::make_unique<AppWindows>(inst.exe, QStringList());
        windows->frmMain->show();
        QCoreApplication::processEvents();
        if (windows->frmMain->qryProducts->rowCount() != count)
            state.SkipWithError("the catalogue was not read whole");
        state.PauseTiming();
        windows.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// A window kept open across the iterations of one size.
TfrmMain* openWindow(int count, std::unique_ptr<AppWindows>& keep)
{
    Installation& inst = installation(count);
    keep = std::make_unique<AppWindows>(inst.exe, QStringList());
    keep->frmMain->show();
    QCoreApplication::processEvents();
    // Boxes of the start-up (this program carries no version block for About) do not count.
    MsgBox::takeRecords();
    return keep->frmMain;
}

void BM_NameKeystroke(benchmark::State& state)
{
    std::unique_ptr<AppWindows> keep;
    TfrmMain* w = openWindow(int(state.range(0)), keep);
    // Alternate between texts that exist, so every keystroke changes the text and finds a row.
    const QStringList texts {"Гай", "Гайк", "шай", "шайб", "Анк", "анке"};
    int i = 0;
    for (auto _ : state) {
        w->edtFindName->setText(texts[i++ % texts.size()]);
        QCoreApplication::processEvents();
    }
    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    if (!boxes.isEmpty())
        state.SkipWithError(qPrintable("a search found nothing: " + boxes.first().text));
}

void BM_CodeKeystroke(benchmark::State& state)
{
    std::unique_ptr<AppWindows> keep;
    TfrmMain* w = openWindow(int(state.range(0)), keep);
    const QStringList texts {"0", "00", "1", "12", "9", "99"};
    int i = 0;
    for (auto _ : state) {
        w->edtFindCode->setText(texts[i++ % texts.size()]);
        QCoreApplication::processEvents();
    }
    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    if (!boxes.isEmpty())
        state.SkipWithError(qPrintable("a search found nothing: " + boxes.first().text));
}

// The lookup alone, without the grid: the binary search in the name-ordered index.
void BM_NameLookup(benchmark::State& state)
{
    std::unique_ptr<AppWindows> keep;
    TfrmMain* w = openWindow(int(state.range(0)), keep);
    const QStringList texts {"Гай", "Гайк", "шай", "шайб", "Анк", "анке"};
    int i = 0;
    int found = 0;
    for (auto _ : state) {
        const int row = w->dsProducts->findName(texts[i++ % texts.size()]);
        found += row >= 0;
        benchmark::DoNotOptimize(row);
    }
    if (found != i)
        state.SkipWithError("a search found nothing");
}

void BM_SortButton(benchmark::State& state)
{
    std::unique_ptr<AppWindows> keep;
    TfrmMain* w = openWindow(int(state.range(0)), keep);
    QToolButton* buttons[] = {w->btnNameDown, w->btnCodeUp, w->btnCodeDown, w->btnNameUp};
    int i = 0;
    for (auto _ : state) {
        buttons[i++ % 4]->click();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_StartUp)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NameKeystroke)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodeKeystroke)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameLookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SortButton)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ScalesApplication app(argc, argv);
    setApplicationTitle(scalesApplicationTitle());
    MsgBox::setTestMode(true); // a box would stop the run; any box is a failure here
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
