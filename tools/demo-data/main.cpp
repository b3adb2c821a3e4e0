// scales-demo-data <folder>: fills a data folder with a small catalogue and two weeks of weighings,
// written through the program's own statements, for demonstrations and screenshots. Creates the
// empty pair of tables first when the folder has none; refuses a folder whose catalogue has products.
#include "app/AppError.h"
#include "catalogue/ProductStore.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"
#include "scale/ScaleCommands.h"
#include "tools/ToolArguments.h"
#include "weighing/ProtocolJournal.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace {

// One catalogue entry, together with the ranges used to invent its weighings in fill.
struct DemoProduct
{
    const char* code;
    const char* name;
    qint64 pieceMg; // piece mass in thousandths of a gram
    // For example, 20 becomes a PROD_UWACC of 0.002 through the division by 10000.0.
    qint64 accuracy; // piece-mass accuracy in ten-thousandths of a gram
    double tareKg;
    // The quantity bounds are written to PROD_WLPAR and PROD_WHPAR. In fill, each weighing's Quant
    // is drawn from lower/2 up to lower/2 + upper − 1.
    int lower;
    int upper;
};

// The order matters: fill picks products[1] directly as "the nuts", so that entry must stay
// second.
const DemoProduct products[] = {
    {"100101", "Болт М6х20 оцинкованный", 6120, 20, 0.0, 100, 200},
    {"100102", "Гайка М6 шестигранная", 2510, 15, 0.0, 200, 500},
    {"100103", "Шайба плоская 6 мм", 1120, 10, 0.0, 500, 1000},
    {"100210", "Саморез по дереву 4,2х32", 2845, 12, 0.0, 250, 500},
    {"100305", "Заклёпка вытяжная 4х10", 960, 8, 0.0, 500, 1000},
    {"200011", "Конденсатор керамический 0,1 мкФ", 58, 2, 0.0, 1000, 2000},
    {"200015", "Резистор 10 кОм 0,25 Вт", 340, 5, 0.0, 1000, 5000},
    {"300120", "Этикетка самоклеящаяся 58х40", 412, 6, 0.05, 500, 1000},
    {"300200", "Крышка винтовая 38 мм", 3650, 50, 0.12, 100, 300},
    {"400050", "Пакет фасовочный 25х40 см", 4200, 500, 0.0, 50, 100},
};

// Writes each product with an id requested just before its row is written. It then opens the
// journal and adds weighings for the past fourteen days, skipping Sundays. The weighings are drawn
// from a fixed-seed generator, so a given day produces the same rows on every run.
void fill(Database& db)
{
    for (const DemoProduct& p : products) {
        const ScaleCommands::PieceMassTexts mass = ScaleCommands::FormatPieceMass(p.pieceMg, p.accuracy);
        ProductFields row;
        row.PROD_ID = ProductStore::NextProductId(db);
        row.PROD_CODE = QString::fromLatin1(p.code);
        row.PROD_NAME = QString::fromUtf8(p.name);
        row.PROD_UW_R = mass.ForScale;
        row.PROD_UW_S = mass.Shown;
        row.PROD_UWACC = p.accuracy / 10000.0;
        row.PROD_PACKW = p.tareKg;
        row.PROD_WLPAR = p.lower;
        row.PROD_WHPAR = p.upper;
        ProductStore::WriteProduct(db, row, true);
    }

    // A fixed seed: the same journal every run, dated back from today.
    QRandomGenerator random(20240517);
    ProtocolJournal journal(db);
    journal.open();
    const QDate today = QDate::currentDate();
    // Runs from 14 days ago up to yesterday; today gets no weighings.
    for (int daysBack = 14; daysBack >= 1; --daysBack) {
        const QDate day = today.addDays(-daysBack);
        // QDate numbers Monday as 1, so 7 is Sunday.
        if (day.dayOfWeek() == 7)
            continue;
        // The first weighing of the day falls between 8:30:00 and 8:49:59, because bounded(20)
        // gives 0–19 minutes and bounded(60) gives 0–59 seconds.
        QTime time(8, 30 + int(random.bounded(20)), int(random.bounded(60)));
        // bounded(5) gives 0–4, so each day has 4 to 8 weighings.
        const int weighings = 4 + int(random.bounded(5));
        for (int i = 0; i < weighings; ++i) {
            // The nuts go out most often: their per-product report fills a page.
            const bool nuts = random.bounded(3) == 0;
            const DemoProduct& p = nuts ? products[1] : products[random.bounded(int(std::size(products)))];
            const ScaleCommands::PieceMassTexts mass = ScaleCommands::FormatPieceMass(p.pieceMg, p.accuracy);
            ProtocolJournal::Row row;
            row.ProdCode = QString::fromLatin1(p.code);
            row.OperDate = day;
            row.OperTime = ProtocolJournal::timeText(time);
            // For the nuts (lower 200, upper 500), Quant ranges from 100 to 599.
            row.Quant = p.lower / 2 + qint64(random.bounded(p.upper));
            // The scale reports whole grams: the pieces' mass give or take a little.
            const double grams = std::round(row.Quant * p.pieceMg / 1000.0 + random.bounded(7) - 3);
            // Clamped to at least 1 g and stored in kilograms: 379 g becomes 0.379.
            row.WeightTot = std::max(grams, 1.0) / 1000.0;
            row.WeightUR = mass.ForScale;
            row.WeightUS = mass.Shown;
            row.WeightAcc = p.accuracy / 10000.0;
            // Weighings of the nuts are always type 2. Other products are type 2 with chance 1/3,
            // and type 1 otherwise.
            row.OperType = nuts || random.bounded(3) == 0 ? 2 : 1;
            journal.insert(row);
            // The next weighing comes 600 to 5999 seconds (10 minutes to just under 100 minutes)
            // later.
            time = time.addSecs(600 + random.bounded(5400));
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString given;
    if (const auto exitCode = folderArgument(app.arguments(),
                                             "Usage: scales-demo-data <folder>\n"
                                             "       scales-demo-data --help\n"
                                             "Fills the data folder with a demonstration catalogue and two weeks of\n"
                                             "weighings; creates the empty tables first when the folder has none.\n"
                                             "A folder whose name begins with '-' follows \"--\".\n",
                                             given))
        return *exitCode;
    const QString folder = QDir(given).absolutePath();
    try {
        // Only the products file is checked. When it is present, the tables are assumed to exist
        // and are not created.
        if (!QFileInfo::exists(QDir(folder).filePath(TableDefs::productsFileName())))
            TableDefs::createEmptyTables(folder);
        Database db(QStringLiteral("demo"));
        db.setConnectionString(BuildConnectionString(folder));
        db.open();
        // Any product row whose code is not '000000' counts as existing data.
        QSqlQuery existing = db.exec(QStringLiteral("select PROD_ID from Products.DBF where PROD_CODE <> '000000'"));
        if (existing.next())
            throw AppError(QStringLiteral("В %1 уже есть товары; данные не добавлены.").arg(folder));
        // Ends the open select before fill begins writing through the same database.
        existing.finish();
        fill(db);
        db.close();
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
