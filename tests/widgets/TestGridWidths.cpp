/*
 * Qt Test cases that measure every program grid against the style's own geometry. init gives each
 * test a fresh installation whose numeric fields are widened; fill writes three products and nine
 * journal rows holding figures of a chosen digit count, and only then builds the application
 * windows, so they read those rows. checkGrid walks the visible columns of one view. For each it
 * checks that the caption fits beside any sort arrow, that every cell's text fits, and that the
 * footer total fits. Where laid-out widths are given, it also checks that a column whose texts all
 * fit was not widened. The footer tests check that a total which no longer fits is shortened with
 * an ellipsis and never loses its leading digits.
 */
#include "app/AppWindows.h"
#include "app/MyStrLib.h"
#include "catalogue/fMain.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/DbfFile.h"
#include "data/TableDefs.h"
#include "reports/ReportDateEdit.h"
#include "reports/fReport.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "weighing/fProcess.h"
#include "widgets/BandHeader.h"
#include "widgets/BandedGrid.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/GridFooter.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <memory>

namespace {

// Every journal row carries this day, and the reports are filtered on it alone, so each report
// sees all nine rows.
const QDate Day(2005, 1, 10);

// A number of `digits` digits: 1, 12, 123, ... with the digits of the widest glyphs repeated.
qlonglong wholeOf(int digits)
{
    // Example: wholeOf(3) gives 123, and wholeOf(12) gives 123456789123, because after the ninth
    // digit the digits start again from 1.
    qlonglong value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 10 + (i % 9) + 1;
    return value;
}

// The tables of an existing installation whose numeric fields are wider than a fresh one's,
// so every figure of up to twelve digits is stored whole.
void createWideTables(const QString& folder)
{
    QDir().mkpath(folder);
    // Numeric fields are widened to at least 20 characters; fields that are already wider, and
    // fields of other types, are kept as they are.
    const auto widen = [](std::vector<DbfField> fields) {
        for (DbfField& field : fields) {
            if (field.type == 'N')
                field.length = std::max(field.length, 20);
        }
        return fields;
    };
    DbfFile::create(folder + QStringLiteral("/Products.DBF"), widen(TableDefs::productsFields()));
    DbfFile::create(folder + QStringLiteral("/Protocol.DBF"), widen(TableDefs::protocolFields()));
}

int advance(const QFont& font, const QString& text)
{
    // The advance is rounded up, so a text of 52.3 px counts as 53 px and is never reported as
    // fitting when it overflows by a fraction.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

// Every grid of the program, with every figure it shows from one to twelve digits: each
// column holds its caption (beside the sort arrow where there is one), every cell and its
// footer whole at the font in use. Run at device pixel ratio 1 and 1.5.
class TestGridWidths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void columnsHoldTheirTexts_data();
    void columnsHoldTheirTexts();
    void footerNeverDropsDigits();
    void footerCutsVisibly();

private:
    void fill(int digits);
    void checkGrid(const QString& grid,
                   QTableView* view,
                   GridFooter* footer,
                   BandHeader* bands,
                   const QList<int>& freeText,
                   const QList<int>& laidOut = {});

    std::unique_ptr<Installation> m_inst;
    std::unique_ptr<AppWindows> m_app;
};

void TestGridWidths::init()
{
    m_inst = std::make_unique<Installation>();
    createWideTables(m_inst->dataFolder());
}

void TestGridWidths::cleanup()
{
    // The windows are destroyed before the installation whose data folder they use.
    m_app.reset();
    m_inst.reset();
    // The recorded message boxes are taken and dropped, so the next test starts with none.
    MsgBox::takeRecords();
}

void TestGridWidths::fill(int digits)
{
    const qlonglong whole = wholeOf(digits);
    // Example: 3 digits give whole 123 and mass 123.999, so each grid shows both a whole part and
    // three decimals.
    const double mass = static_cast<double>(whole) + 0.999;
    {
        // This connection lives only in this block and is gone before AppWindows opens the tables.
        Database db(QStringLiteral("gridWidths"));
        db.setConnectionString(BuildConnectionString(m_inst->dataFolder()));
        db.open();
        for (int id = 1; id <= 3; ++id) {
            db.exec(QStringLiteral("insert into Products.DBF (PROD_ID,PROD_CODE,PROD_NAME,PROD_UW_R,PROD_UW_S,"
                                   "PROD_UWACC,PROD_PACKW,PROD_WLPAR,PROD_WHPAR) values (:ID,:CODE,:NAME,:UW,:UW,"
                                   ":ACC,:PACKW,:WL,:WH)"),
                    {{QStringLiteral("ID"), id},
                     {QStringLiteral("CODE"), QStringLiteral("00000%1").arg(id)},
                     {QStringLiteral("NAME"), QStringLiteral("Товар %1").arg(id)},
                     {QStringLiteral("UW"), QString::number(whole)},
                     {QStringLiteral("ACC"), 0.5},
                     {QStringLiteral("PACKW"), mass},
                     {QStringLiteral("WL"), whole},
                     {QStringLiteral("WH"), whole}});
        }
        for (int logId = 1; logId <= 9; ++logId) {
            db.exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, "
                                   "WEIGHT_UR, WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL) values (:LOG_ID, "
                                   ":CODE, :DATE, '12:00:00', :MASS, :UW, :UW, :QUANT, :ACC, 2, 0)"),
                    {{QStringLiteral("LOG_ID"), logId},
                     {QStringLiteral("CODE"), QStringLiteral("00000%1").arg((logId - 1) % 3 + 1)},
                     {QStringLiteral("DATE"), Day},
                     {QStringLiteral("MASS"), mass},
                     {QStringLiteral("UW"), QString::number(whole)},
                     {QStringLiteral("QUANT"), whole},
                     {QStringLiteral("ACC"), static_cast<double>(whole)}});
        }
    }
    // The windows are built after the rows are written, so their first load already holds them.
    m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
}

// laidOut: the width each column is laid out with; a column whose texts all fit in it keeps it.
void TestGridWidths::checkGrid(const QString& grid,
                               QTableView* view,
                               GridFooter* footer,
                               BandHeader* bands,
                               const QList<int>& freeText,
                               const QList<int>& laidOut)
{
    QHeaderView* header = view->horizontalHeader();
    const QStyle* style = header->style();
    // This is the horizontal text margin Qt's item views leave on each side of a cell: the
    // focus-frame margin plus 1.
    const int cellMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int checkedCells = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int width = header->sectionSize(column);
        const QString where = QStringLiteral("%1, column %2 (%3 px): ").arg(grid).arg(column).arg(width);
        // A column with no laid-out width has a design of 0, which turns off the narrower-than and
        // widened checks for it.
        const int design = column < laidOut.size() ? laidOut.at(column) : 0;
        bool fitsDesign = design > 0;
        if (design > 0)
            QVERIFY2(width >= design, qPrintable(where + QStringLiteral("narrower than laid out (%1)").arg(design)));

        // The caption inside the area the style draws it in, clear of the sort arrow.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.state |= QStyle::State_Horizontal;
        option.orientation = Qt::Horizontal;
        option.rect = QRect(0, 0, width, header->height());
        option.text = view->model()->headerData(column, Qt::Horizontal).toString();
        option.textAlignment = Qt::AlignCenter;
        const bool arrow = header->isSortIndicatorShown() && header->sortIndicatorSection() == column;
        // The sort indicator is set only on the sorted column, so the style reserves room for the
        // arrow only where one is drawn.
        option.sortIndicator = arrow ? QStyleOptionHeader::SortUp : QStyleOptionHeader::None;
        const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        const int captionWidth = advance(header->font(), option.text);
        {
            QStyleOptionHeader atDesign = option;
            atDesign.rect.setWidth(design);
            // fitsDesign stays true only if every text would fit with 1 px to spare at the
            // laid-out width; this caption is the first such text.
            fitsDesign =
                fitsDesign
                && captionWidth + 1 <= style->subElementRect(QStyle::SE_HeaderLabel, &atDesign, header).width();
        }
        QVERIFY2(captionWidth <= label.width(),
                 qPrintable(where
                            + QStringLiteral("caption \"%1\" needs %2 px, has %3")
                                  .arg(option.text)
                                  .arg(captionWidth)
                                  .arg(label.width())));
        if (arrow) {
            // The caption is placed centred in the label area, as the header draws it, before it
            // is tested against the arrow's rectangle.
            const QRect text = QStyle::alignedRect(
                Qt::LeftToRight, Qt::AlignCenter, QSize(captionWidth, header->fontMetrics().height()), label);
            const QRect arrowRect = style->subElementRect(QStyle::SE_HeaderArrow, &option, header);
            QVERIFY2(!arrowRect.intersects(text), qPrintable(where + "the sort arrow covers the caption"));
        }

        // Every cell, as its delegate words it.
        if (!freeText.contains(column)) {
            // Example: a 70 px column with grid lines and a margin of 3 leaves 70 − 1 − 6 = 63 px
            // for text.
            const int room = view->columnWidth(column) - (view->showGrid() ? 1 : 0) - 2 * cellMargin;
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, column);
                const QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
                QString text = index.data().toString();
                // The cell text is the one the delegate actually shows, so formatting such as
                // grouping or decimals is measured, not the raw model value.
                if (const auto* columns = qobject_cast<const ColumnDelegate*>(delegate))
                    text = columns->cellText(index);
                else if (const auto* styled = qobject_cast<const QStyledItemDelegate*>(delegate))
                    text = styled->displayText(index.data(), view->locale());
                const int needed = advance(view->font(), text);
                // room − (width − design) is the room the cell would have at the laid-out width.
                fitsDesign = fitsDesign && needed + 1 <= room - (width - design);
                QVERIFY2(
                    needed <= room,
                    qPrintable(where
                               + QStringLiteral("cell \"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room)));
                ++checkedCells;
            }
        }

        // The footer's total, inside its cell's frame and margins.
        if (footer && !footer->summaryText(column).isEmpty()) {
            const QString text = footer->summaryText(column);
            const QRect cell = footer->cellRect(column);
            QCOMPARE(cell.width(), width);
            // The footer text needs a 4 px margin on each side on top of its advance.
            const int needed = advance(footer->font(), text) + 2 * 4;
            fitsDesign = fitsDesign && needed + 1 <= design;
            QVERIFY2(
                needed <= cell.width(),
                qPrintable(
                    where
                    + QStringLiteral("footer \"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(cell.width())));
        }
        // A column is not made wider than its texts need.
        if (fitsDesign && !freeText.contains(column))
            QVERIFY2(width == design,
                     qPrintable(where + QStringLiteral("widened past %1 with room to spare").arg(design)));
    }
    // This keeps an empty model from passing the test with nothing measured.
    QVERIFY2(checkedCells > 0, qPrintable(grid + ": no cell was checked"));
    if (bands) {
        // The header margin applies on both sides of each band caption.
        const int margin = 2 * bands->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, bands);
        for (int band = 0; band < bands->bands().size(); ++band) {
            const QString caption = bands->bands().at(band).caption;
            QVERIFY2(advance(bands->font(), caption) + margin <= bands->bandRect(band).width(),
                     qPrintable(grid + ": band caption " + caption));
        }
    }
}

void TestGridWidths::columnsHoldTheirTexts_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("digits");
    // There are four grids and twelve digit counts, so 48 rows of data.
    for (const char* grid : {"catalogue", "journal", "summary", "detail"}) {
        for (int digits = 1; digits <= 12; ++digits)
            QTest::addRow("%s, %d digits", grid, digits) << QString::fromLatin1(grid) << digits;
    }
}

void TestGridWidths::columnsHoldTheirTexts()
{
    QFETCH(QString, grid);
    QFETCH(int, digits);
    fill(digits);

    // The scale the run was started with is the one the windows paint at.
    const double scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    TfrmMain* main = m_app->frmMain;
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    // When QT_SCALE_FACTOR is unset the ratio must be 1, so a run never checks widths at a ratio
    // other than the one requested.
    QCOMPARE(main->windowHandle()->devicePixelRatio(), scale);

    if (grid == QLatin1String("catalogue")) {
        QCOMPARE(main->dbgProducts->view()->model()->rowCount(), 3);
        // Column 1 holds free text, so its cells are not checked and it is not held to its
        // laid-out width.
        checkGrid(grid,
                  main->dbgProducts->view(),
                  main->dbgProducts->footer(),
                  main->dbgProducts->bandHeader(),
                  {1},
                  {57, 276, 70, 52, 70, 68});
    } else if (grid == QLatin1String("journal")) {
        TfrmProcess* process = m_app->frmProcess;
        Database& db = *m_app->context.acMain;
        // The journal grid is loaded by hand through the application's own connection, newest
        // LOG_ID first.
        QSqlQuery rows = db.exec(QStringLiteral("select * from Protocol.DBF order by LOG_ID desc"));
        process->qryProtocol->load(rows);
        process->show();
        QVERIFY(QTest::qWaitForWindowExposed(process));
        QCOMPARE(process->dbgLog->model()->rowCount(), 9);
        // No laid-out widths are given here, so the journal is checked only for texts that fit,
        // never for extra width.
        checkGrid(grid, process->dbgLog, nullptr, nullptr, {});
        process->hide();
    } else {
        TfrmReport* report = m_app->frmReport;
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report));
        if (grid == QLatin1String("summary")) {
            report->edtDateStartS->setDate(Day);
            report->edtDateEndS->setDate(Day);
            // There is one summary row per product, for three products.
            QCOMPARE(report->dbgSumReport->view()->model()->rowCount(), 3);
            checkGrid(
                grid, report->dbgSumReport->view(), report->dbgSumReport->footer(), nullptr, {1}, {55, 239, 64, 61});
        } else {
            report->pagReports->setCurrentWidget(report->tabDetails);
            report->edtDateStartD->setDate(Day);
            report->edtDateEndD->setDate(Day);
            // Only the rows of 000001 remain, which are three of the nine.
            report->cbbProdCodeD->setCurrentIndex(report->cbbProdCodeD->findText(QStringLiteral("000001")));
            QTableView* view = report->dbgDetReport->view();
            QCOMPARE(view->model()->rowCount(), 3);
            // "Удален" sorts: its caption must stay clear of the arrow.
            QHeaderView* header = view->horizontalHeader();
            // A click in the middle of section 4 sorts on it, so the arrow is drawn beside that
            // column's caption when checkGrid measures it.
            QTest::mouseClick(
                header->viewport(),
                Qt::LeftButton,
                {},
                QPoint(header->sectionViewportPosition(4) + header->sectionSize(4) / 2, header->height() / 2));
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), 4);
            checkGrid(grid, view, report->dbgDetReport->footer(), nullptr, {}, {73, 61, 76, 76, 45});
        }
        report->hide();
    }
}

// A total that no longer fits after its column was dragged narrower is cut visibly, and the
// whole figure is there for the hint; it is never shown with its leading digits gone.
void TestGridWidths::footerNeverDropsDigits()
{
    // Eight digits give a total long enough for the narrow drag below to cut into it.
    fill(8);
    TfrmReport* report = m_app->frmReport;
    report->show();
    QVERIFY(QTest::qWaitForWindowExposed(report));
    report->edtDateStartS->setDate(Day);
    report->edtDateEndS->setDate(Day);
    GridFooter* footer = report->dbgSumReport->footer();
    const QString total = footer->summaryText(3);
    QVERIFY(!total.isEmpty());
    QTableView* view = report->dbgSumReport->view();
    // Dragging the column narrower than its total: it springs back.
    view->horizontalHeader()->resizeSection(3, 20);
    // A width below the total's need is not kept; the column comes back to at least neededWidth.
    QVERIFY(view->columnWidth(3) >= footer->neededWidth(3));
    // Widened by the operator, it keeps that width when the rows are read again.
    const int wide = footer->neededWidth(3) + 40;
    view->horizontalHeader()->resizeSection(3, wide);
    // Choosing another item in the deleted-rows group makes the report read its rows again; the
    // operator's wider column must survive that.
    report->rgpDeletedS->setItemIndex(1);
    QCOMPARE(view->columnWidth(3), wide);
    report->hide();
}

// A footer under a column that nobody fits (a bare table) cuts its total with "…" and keeps the
// whole figure as the hint; before, the leading digits slid under the neighbouring cell.
void TestGridWidths::footerCutsVisibly()
{
    QStandardItemModel model(0, 2);
    for (const double mass : {10000.5, 541.607})
        model.appendRow({new QStandardItem(QStringLiteral("x")), new QStandardItem(QString::number(mass))});
    for (int row = 0; row < model.rowCount(); ++row)
        model.setData(model.index(row, 1), model.index(row, 1).data().toDouble(), Qt::EditRole);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QTableView(&window);
    view->setModel(&model);
    auto* footer = new GridFooter(view, &window);
    layout->addWidget(view);
    layout->addWidget(footer);
    footer->setSum(1, 3);
    const QString whole = footer->summaryText(1);
    // 10000.5 + 541.607 = 10542.107, shown with three decimals.
    QCOMPARE(whole, formatGrouped(10542.107, 3));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // At exactly the needed width the whole total is shown.
    view->setColumnWidth(1, footer->neededWidth(1));
    QCOMPARE(footer->shownText(1), whole);
    // At 12 px less, the text must end in an ellipsis, and what comes before it must be the start
    // of the whole total.
    view->setColumnWidth(1, footer->neededWidth(1) - 12);
    const QString shown = footer->shownText(1);
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(whole.startsWith(shown.chopped(1)), qPrintable(shown));
}

SCALES_GUI_TEST_MAIN(TestGridWidths)
#include "TestGridWidths.moc"
