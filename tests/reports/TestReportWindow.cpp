/*
 * Exercises the journal report window from start to end. Each test gets a new database in a
 * temporary folder, filled from the product list and the Journal array, and a shown TfrmReport
 * bound to that database through an AppContext. Tests set dates, radio choices and product combos
 * on the window. They then read back the queries' parameters, the grid models, the footers and the
 * IS_CANCEL column of Protocol.DBF to check filtering, deleting and restoring. Printing goes to a
 * presenter hook that stores each prepared report with its proposed file name, message boxes are
 * kept as records that each test must take before cleanup finds them, and PDF checks are skipped
 * when pdftotext is absent.
 */
#include "app/AppContext.h"
#include "app/MsgBox.h"
#include "app/StartupPaths.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"
#include "reports/ReportDateEdit.h"
#include "reports/ReportError.h"
#include "reports/ReportGridModel.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportStatements.h"
#include "reports/fReport.h"
#include "tests/app/ScalesTestMain.h"
#include "widgets/BandedGrid.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/GridFooter.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// Inserts one journal row. IS_CANCEL is always written as 0, so a cancelled row needs a separate
// update afterwards, as init does for LOG_ID 11.
const QString InsertJournalRow = QStringLiteral(
    "insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, WEIGHT_US, QUANT, "
    "WEIGHT_ACC, OPER_TYPE, IS_CANCEL)\r\nvalues (:LOG_ID, :PROD_CODE, :OPER_DATE, :OPER_TIME, :WEIGHT_TOT, "
    ":WEIGHT_UR, :WEIGHT_US, :QUANT, :WEIGHT_ACC, :OPER_TYPE, 0)\r\n");

// The reference day. Most expected sums and rows below come from the journal rows dated on it.
const QDate Day(2005, 1, 10);

// One journal row as the tests write it. The fields left out here (WEIGHT_UR, WEIGHT_US,
// WEIGHT_ACC) get the same constant values for every row in init.
struct JournalRow
{
    int logId;
    QString code;
    QDate date;
    QString time;
    int quant;
    double weight;
    // Value 2 is the operation the window shows as "Расход" (radio index 1), and 1 is the one
    // picked with radio index 0. The window sends the radio index plus one as OPER_TYPE.
    int operType;
};

// The fixture journal. Day 10 January 2005 holds the rows most cases read.
const JournalRow Journal[] = {
    {1, "000001", Day, "08:00:00", 10, 1.5, 2},
    {2, "000001", Day, "17:30:00", 20, 2.5, 2},
    {3, "000001", Day.addDays(1), "09:00:00", 5, 1000.25, 2},
    {4, "000001", Day, "10:00:00", 7, 0.7, 1},
    {5, "000002", Day, "11:00:00", 3, 0.3, 2},
    {6, "000003", Day, "12:00:00", 4, 0.4, 2},
    {7, "000000", Day, "13:00:00", 6, 0.6, 2},
    {8, "000009", Day, "14:00:00", 8, 0.8, 2}, // no catalogue row
    {9, "000001", Day.addDays(-1), "23:59:59", 100, 10.0, 2},
    {10, "000004", Day, "15:00:00", 1, 1234.5, 2},
    {11, "000001", Day, "12:00:00", 1, 0.125, 2}, // deleted below
    {12, "000005", Day, "16:00:00", 2, 0.2, 2}, // its product is deleted below
};

// Runs pdftotext in layout mode and has it write the text to standard output, then returns that
// text. If the tool does not finish within 30 seconds the result is empty, and the contains()
// checks that follow fail instead of hanging.
QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return QString();
    // Turns no-break spaces into plain spaces, so expected texts written with ordinary spaces
    // still match a locale whose group separator is a no-break space.
    return QString::fromUtf8(process.readAllStandardOutput()).replace(QChar(0xA0), u' ');
}

// For example, "1G234" becomes "1,234" under a locale that groups with a comma.
QString grouped(const QString& text)
{
    // Expected texts use "G" for the system's thousands separator.
    return QString(text).replace(u'G', QLocale::system().groupSeparator());
}

// Gives the system locale's short date form, which the grids and printed reports are expected to
// show.
QString shortDate(const QDate& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace

// QtTest runs the private slots in order, with init before each and cleanup after each. Each slot
// ending in _data supplies the rows for the slot of the same name, which is run once per row.
class TestReportWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statementsAsWritten();
    void initialState();
    void productLists();
    void summaryFilters_data();
    void summaryFilters();
    void summaryGridAndFooter();
    void reversedPeriod();
    void enablingRules();
    void productListsClearEachOther();
    void detailRows_data();
    void detailRows();
    void detailSortsByDeletedFlag();
    void summaryDelete();
    void deleteWithoutSelectionOrResult();
    void detailDeleteAndRestore();
    void printSummary();
    void printDetail_data();
    void printDetail();
    void printLongName_data();
    void printLongName();
    void printDoesNothingWithoutRows();
    void templatesBesideTheExecutable();
    void printTemplateFaults_data();
    void printTemplateFaults();
    void dateEditEmptiness();
    void quitClosesResults();

private:
    void exec(const QString& statement, const SqlParams& params = {});
    QList<int> cancelFlags(); // IS_CANCEL of every journal row, by LOG_ID
    QStringList column(ReportGridModel* model, int column);
    void setPeriod(ReportDateEdit* start, ReportDateEdit* end, const QDate& from, const QDate& to);
    void selectRows(BandedGrid* grid, const QList<int>& rows);
    int nameIndex(const QString& name, int occurrence = 0);

    // These are optional so that init can build a new folder, database and window for every test
    // and cleanup can destroy them in a set order.
    std::optional<QTemporaryDir> m_dir;
    std::optional<Database> m_db;
    // The paths as the main window finds them at start-up.
    const StartupPaths m_paths = StartupPaths::fromExecutable(QCoreApplication::applicationFilePath());
    // Holds raw pointers to m_db and m_paths, and the form is built from it, so both must outlive
    // the form.
    AppContext m_context;
    std::optional<TfrmReport> m_form;
    // Filled by the presenter hook that init installs, and emptied in init so every test starts
    // with no printed reports.
    QList<PreparedReport> m_printed;
    QStringList m_printedNames; // the file names proposed for saving each one
};

// Runs a statement with named parameters on the test database and discards the query it returns.
void TestReportWindow::exec(const QString& statement, const SqlParams& params)
{
    m_db->exec(statement, params);
}

void TestReportWindow::init()
{
    // A new temporary folder for this test. Everything the database writes lives under it and goes
    // when cleanup resets it.
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    const QString data = m_dir->filePath(QStringLiteral("Data"));
    // The empty tables are created in the Data subfolder before the connection is opened on that
    // folder.
    TableDefs::createEmptyTables(data);
    m_db.emplace(QStringLiteral("reportsTest"));
    m_db->setConnectionString(BuildConnectionString(data));
    m_db->open();

    // Each product gets PROD_ID equal to its list position, 0 to 5. Two names begin with a blank
    // and two rows share "Гайка", which the sorting and name-matching tests rely on.
    const QList<QPair<QString, QString>> products = {{"000000", " Товары не из справочника"},
                                                     {"000001", "Болт М8"},
                                                     {"000002", "Гайка"},
                                                     {"000003", "Гайка"},
                                                     {"000004", " Шоколад 'Аленка'"},
                                                     {"000005", "Удаляемый"}};
    for (int i = 0; i < products.size(); ++i) {
        exec(QStringLiteral("insert into Products.dbf (PROD_ID,PROD_CODE,PROD_NAME) values (:ID, :CODE, :NAME)"),
             {{"ID", i}, {"CODE", products[i].first}, {"NAME", products[i].second}});
    }
    // Writes all twelve journal rows with LOG_IDs 1 to 12, so cancelFlags() returns twelve values
    // in LOG_ID order.
    for (const JournalRow& row : Journal) {
        exec(InsertJournalRow,
             {{"LOG_ID", row.logId},
              {"PROD_CODE", row.code},
              {"OPER_DATE", row.date},
              {"OPER_TIME", row.time},
              {"WEIGHT_TOT", row.weight},
              {"WEIGHT_UR", QStringLiteral("1")},
              {"WEIGHT_US", QStringLiteral("1")},
              {"QUANT", row.quant},
              {"WEIGHT_ACC", 0.5},
              {"OPER_TYPE", row.operType}});
    }
    // LOG_ID 11 becomes the only cancelled row in the starting data.
    exec(QStringLiteral("update Protocol.DBF set IS_CANCEL = 1 where LOG_ID = 11"));
    // Removing PROD_ID 5 leaves journal row 12 pointing at code 000005, which has no catalogue
    // row. Row 8 (000009) is in the same state from the start.
    exec(QStringLiteral("delete from Products.DBF where PROD_ID=:PROD_ID"), {{"PROD_ID", 5}});

    // A new context for each test points at this test's database and the start-up paths. The form
    // is built only after that, so it sees them.
    m_context = AppContext();
    m_context.acMain = &*m_db;
    m_context.paths = &m_paths;
    m_form.emplace(m_context);
    m_printed.clear();
    m_printedNames.clear();
    // Printing calls this instead of opening a viewer. Tests then inspect m_printed and the file
    // name proposed for each report.
    m_form->setReportPresenter([this](const PreparedReport& report, const QString& fileName) {
        m_printed.append(report);
        m_printedNames.append(fileName);
    });
    // Throws away message box records from before this test, so cleanup only sees boxes this test
    // caused.
    MsgBox::takeRecords();
    // Showing the window reads the product lists and clears the dates (see productLists), so every
    // test begins from that state.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*m_form));
}

void TestReportWindow::cleanup()
{
    // The form goes first because it points at the database, then the database, then the folder
    // that holds its files.
    m_form.reset();
    m_db.reset();
    m_dir.reset();
    // A test that raises a message box must take its records itself. Any record still left here
    // fails the test.
    QVERIFY2(MsgBox::takeRecords().isEmpty(), "a message box was left unchecked");
}

QList<int> TestReportWindow::cancelFlags()
{
    // Ordered by LOG_ID, so for the twelve starting rows index i holds LOG_ID i+1. For example,
    // at(10) is LOG_ID 11.
    QSqlQuery query = m_db->exec(QStringLiteral("select LOG_ID, IS_CANCEL from Protocol.DBF order by LOG_ID"));
    QList<int> flags;
    while (query.next())
        flags.append(query.value(1).toInt());
    return flags;
}

// Reads the display value of every row in one model column. Dates go through shortDate so they
// compare with expectations built the same way, and other values use toString, for example "30"
// for a quantity.
QStringList TestReportWindow::column(ReportGridModel* model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant value = model->index(row, column).data();
        texts.append(value.typeId() == QMetaType::QDate ? shortDate(value.toDate()) : value.toString());
    }
    return texts;
}

// The start is set before the end, and each setDate can rerun the report. In reversedPeriod, the
// detail start Day is set while the end is still empty, and only the end Day-1 raises the warning.
void TestReportWindow::setPeriod(ReportDateEdit* start, ReportDateEdit* end, const QDate& from, const QDate& to)
{
    start->setDate(from);
    end->setDate(to);
}

// Replaces the selection with whole rows, each selected through its first cell with the Rows flag.
// An empty list leaves nothing selected.
void TestReportWindow::selectRows(BandedGrid* grid, const QList<int>& rows)
{
    QItemSelectionModel* selection = grid->view()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(grid->view()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Returns the position in the name combo of the occurrence-th item with exactly that text,
// counting from 0, or -1 if there is none. The count goes down only on matches, so
// nameIndex("Гайка", 1) passes over index 3 and returns 4.
int TestReportWindow::nameIndex(const QString& name, int occurrence)
{
    for (int i = 0; i < m_form->cbbProdNameD->count(); ++i) {
        if (m_form->cbbProdNameD->itemText(i) == name && occurrence-- == 0)
            return i;
    }
    return -1;
}

void TestReportWindow::statementsAsWritten()
{
    QStringList sum = ReportStatements::sumReportLines();
    QCOMPARE(sum.size(), 10);
    QCOMPARE(sum[6], QStringLiteral("    and (pl.IS_CANCEL = 0)"));
    ReportStatements::setActiveOnly(sum, false, true);
    QCOMPARE(sum[6], QString());
    QCOMPARE(sum[7], QStringLiteral("    and (pl.OPER_TYPE = :OPER_TYPE)"));
    ReportStatements::setActiveOnly(sum, true, true);
    QCOMPARE(sum, ReportStatements::sumReportLines());

    QStringList det = ReportStatements::detReportLines();
    QCOMPARE(det.size(), 9);
    QCOMPARE(det[0], QStringLiteral("select LOG_ID, OPER_DATE, OPER_TIME, QUANT, WEIGHT_TOT, "));
    ReportStatements::setActiveOnly(det, false, false);
    QCOMPARE(det[6], QString());
    ReportStatements::setActiveOnly(det, true, false);
    QCOMPARE(det[6], QStringLiteral("    and (IS_CANCEL = 0)"));

    // The summary update sets IS_CANCEL = 1 on every row matching the filters at once. The detail
    // update sets IS_CANCEL from a parameter, one LOG_ID at a time, so the same statement serves
    // both delete and restore.
    QVERIFY(ReportStatements::sumUpd().endsWith(QStringLiteral("    and (OPER_TYPE = :OPER_TYPE)\r\n")));
    QVERIFY(ReportStatements::sumUpd().startsWith(QStringLiteral("update Protocol.DBF set\r\n  IS_CANCEL = 1\r\n")));
    QCOMPARE(ReportStatements::detUpd(),
             QStringLiteral("update Protocol.DBF set\r\n  IS_CANCEL = :IS_CANCEL\r\n  where (LOG_ID = :LOG_ID)"));
    QCOMPARE(ReportStatements::products(), QStringLiteral("select PROD_CODE, PROD_NAME from Products.DBF"));
}

// Checks the window right after init's show, before any date or product has been chosen.
void TestReportWindow::initialState()
{
    TfrmReport& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Формирование отчетов по журналу операций"));
    QCOMPARE(f.pagReports->tabText(0), QStringLiteral("Суммарный отчет"));
    QCOMPARE(f.pagReports->tabText(1), QStringLiteral("Отчет по товару"));
    QCOMPARE(f.pagReports->currentWidget(), f.tabSummary);
    // Show and print start disabled, because they need both dates and, on the detail tab, a
    // product. Delete, restore and quit start enabled.
    for (QPushButton* b : {f.btnShowS, f.btnPrintS, f.btnShowD, f.btnPrintD})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    for (QPushButton* b : {f.btnDeleteS, f.btnQuitS, f.btnDeleteD, f.btnRestoreD, f.btnQuitP})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    QCOMPARE(f.btnDeleteD->text(), QStringLiteral("Удалить записи"));
    QCOMPARE(f.btnRestoreD->text(), QStringLiteral("Восстановить записи"));
    for (ReportDateEdit* d : {f.edtDateStartS, f.edtDateEndS, f.edtDateStartD, f.edtDateEndD})
        QVERIFY(d->dateText().isEmpty());
    QCOMPARE(f.rgpOperTypeS->title(), QStringLiteral("Операция"));
    // Radio index 1 is "Расход", which the report sends as OPER_TYPE 2.
    QCOMPARE(f.rgpOperTypeS->itemIndex(), 1);
    QCOMPARE(f.rgpOperTypeS->item(1)->text(), QStringLiteral("Расход"));
    QCOMPARE(f.rgpDeletedS->title(), QStringLiteral("Записи"));
    QCOMPARE(f.rgpDeletedS->itemIndex(), 0);
    QCOMPARE(f.rgpDeletedD->title(), QStringLiteral("Удаленные "));
    QCOMPARE(f.rgpOperTypeD->itemIndex(), 1);
    QCOMPARE(f.cbbProdCodeD->currentIndex(), -1);
    QCOMPARE(f.cbbProdNameD->currentIndex(), -1);
    QVERIFY(!f.qrySumReport.isActive());
    QVERIFY(!f.qryDetReport.isActive());

    // Grids: headers, widths (the laid-out ones at least), no editing, several whole rows selectable.
    const QList<QPair<QString, int>> sumColumns = {
        {"PLU", 55}, {"Наименование товара", 239}, {"Кол-во, шт.", 64}, {"Масса, кг", 61}};
    for (int c = 0; c < sumColumns.size(); ++c) {
        QCOMPARE(f.dbgSumReportView->headerData(c, Qt::Horizontal).toString(), sumColumns[c].first);
        // Widths are checked only as lower bounds, since layout may stretch a column beyond its
        // set width.
        QVERIFY(f.dbgSumReport->view()->columnWidth(c) >= sumColumns[c].second);
    }
    const QList<QPair<QString, int>> detColumns = {
        {"Дата", 73}, {"Время", 61}, {"Кол-во, шт.", 76}, {"Масса, кг", 76}, {"Удален", 45}};
    for (int c = 0; c < detColumns.size(); ++c) {
        QCOMPARE(f.dbgDetReportView->headerData(c, Qt::Horizontal).toString(), detColumns[c].first);
        QVERIFY(f.dbgDetReport->view()->columnWidth(c) >= detColumns[c].second);
    }
    QCOMPARE(f.dbgDetReportView->columnCount(), 5); // LOG_ID and OPER_TYPE stay hidden
    for (BandedGrid* grid : {f.dbgSumReport, f.dbgDetReport}) {
        QCOMPARE(grid->view()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(grid->view()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    // The summary footer's row count shows "Всего: 0" even before any report has run.
    QCOMPARE(f.dbgSumReport->footer()->summaryText(1), QStringLiteral("Всего: 0"));
}

// Codes are in text order. Names sort with the blank-led ones first, and the two "Гайка" items
// stay separate.
void TestReportWindow::productLists()
{
    TfrmReport& f = *m_form;
    // Every catalogue row, the off-catalogue row included and its name first; sorted lists.
    QStringList codes;
    for (int i = 0; i < f.cbbProdCodeD->count(); ++i)
        codes << f.cbbProdCodeD->itemText(i);
    QCOMPARE(codes, QStringList({"000000", "000001", "000002", "000003", "000004"}));
    QStringList names;
    QList<qlonglong> numbers;
    for (int i = 0; i < f.cbbProdNameD->count(); ++i) {
        names << f.cbbProdNameD->itemText(i);
        // The item data equal each product's code read as a number: "000004" gives 4, and later
        // "000010" gives 10 rather than its PROD_ID of 9.
        numbers << f.cbbProdNameD->itemData(i).toLongLong();
    }
    QCOMPARE(names, QStringList({" Товары не из справочника", " Шоколад 'Аленка'", "Болт М8", "Гайка", "Гайка"}));
    QCOMPARE(numbers, QList<qlonglong>({0, 4, 1, 2, 3}));

    // A product added while the window is hidden shows up at the next showing.
    f.hide();
    exec(QStringLiteral("insert into Products.dbf (PROD_ID,PROD_CODE,PROD_NAME) values (9, '000010', 'Анкер')"));
    // A date and a radio choice are changed while hidden, to check which of them the next show
    // resets.
    f.edtDateStartS->setDate(Day);
    f.rgpOperTypeS->setItemIndex(0);
    f.show();
    // "Анкер" sorts after the two blank-led names and before "Болт М8", so it lands at index 2.
    QCOMPARE(f.cbbProdNameD->itemText(2), QStringLiteral("Анкер"));
    QCOMPARE(f.cbbProdNameD->itemData(2).toLongLong(), 10);
    QCOMPARE(f.cbbProdCodeD->count(), 6);
    // Showing again clears the dates but keeps the radio choices.
    QVERIFY(f.edtDateStartS->dateText().isEmpty());
    QCOMPARE(f.rgpOperTypeS->itemIndex(), 0);
}

// Worked sums for "Болт М8" (000001): "one day, active" adds rows 1 and 2, 10 + 20 = 30. "all"
// adds cancelled row 11 for 31. "three days" adds row 9 (100) and row 3 (5) for 135. "incoming"
// finds only row 4, with quantity 7.
void TestReportWindow::summaryFilters_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("quants");

    // One day: rows written at any time of it; the off-catalogue rows first; rows whose code has
    // no product (000009, 000005) left out; two products of one name apart; the deleted row out.
    const QStringList allNames = {" Товары не из справочника", " Шоколад 'Аленка'", "Болт М8", "Гайка", "Гайка"};
    QTest::newRow("one day, active") << Day << Day << 1 << 0 << allNames << QStringList({"6", "1", "30", "3", "4"});
    QTest::newRow("one day, all") << Day << Day << 1 << 1 << allNames << QStringList({"6", "1", "31", "3", "4"});
    QTest::newRow("incoming") << Day << Day << 0 << 0 << QStringList({"Болт М8"}) << QStringList({"7"});
    QTest::newRow("three days") << Day.addDays(-1) << Day.addDays(1) << 1 << 0 << allNames
                                << QStringList({"6", "1", "135", "3", "4"});
    QTest::newRow("next day only") << Day.addDays(1) << Day.addDays(1) << 1 << 0 << QStringList({"Болт М8"})
                                   << QStringList({"5"});
    // No journal rows fall in these days, so the result is open but empty.
    QTest::newRow("no rows") << Day.addDays(5) << Day.addDays(9) << 1 << 1 << QStringList() << QStringList();
}

void TestReportWindow::summaryFilters()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, operation);
    QFETCH(int, deleted);
    QFETCH(QStringList, names);
    QFETCH(QStringList, quants);

    TfrmReport& f = *m_form;
    f.rgpOperTypeS->setItemIndex(operation);
    f.rgpDeletedS->setItemIndex(deleted);
    // Each change of a filter runs the summary again; the last change gives the result.
    setPeriod(f.edtDateStartS, f.edtDateEndS, from, to);
    QVERIFY(f.qrySumReport.isActive());
    QCOMPARE(column(f.dbgSumReportView, 1), names);
    QCOMPARE(column(f.dbgSumReportView, 2), quants);
    // DateS holds the start of the period that was last run.
    QCOMPARE(f.qrySumReport.param("DateS").toDate(), from);
    // The radio index plus one becomes OPER_TYPE, for example index 1 gives 2.
    QCOMPARE(f.qrySumReport.param("OPER_TYPE").toInt(), operation + 1);
    QCOMPARE(f.qrySumReport.lines[6].isEmpty(), deleted == 1);
}

void TestReportWindow::summaryGridAndFooter()
{
    TfrmReport& f = *m_form;
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day, Day);
    // Rows follow the name order, so the codes come out 000000, 000004, 000001, 000002, 000003.
    QCOMPARE(column(f.dbgSumReportView, 0), QStringList({"000000", "000004", "000001", "000002", "000003"}));
    const QModelIndex mass = f.dbgSumReportView->index(1, 3);
    // Mass cells show three decimals with grouping: 1234.5 in row 1 (000004) is shown as "1G234"
    // plus the decimal point plus "500".
    QCOMPARE(f.dbgSumReport->delegate()->cellText(mass), grouped("1G234") + QLocale::system().decimalPoint() + "500");
    GridFooter* footer = f.dbgSumReport->footer();
    // Column 1 counts the five products. Column 2 sums 6 + 1 + 30 + 3 + 4 = 44. Column 3 sums 0.6
    // + 1234.5 + 4.0 + 0.3 + 0.4 = 1239.8.
    QCOMPARE(footer->summaryText(1), QStringLiteral("Всего: 5"));
    QCOMPARE(footer->summaryText(2), QStringLiteral("44"));
    const QString point = QLocale::system().decimalPoint();
    QCOMPARE(footer->summaryText(3), grouped(QStringLiteral("1G239")) + point + QStringLiteral("800"));
    QVERIFY(footer->summaryText(0).isEmpty());

    // Index 0 reruns the report with OPER_TYPE 1. On Day only row 4, with quantity 7, has that
    // operation.
    f.rgpOperTypeS->setItemIndex(0);
    QCOMPARE(footer->summaryText(1), QStringLiteral("Всего: 1"));
    QCOMPARE(footer->summaryText(2), QStringLiteral("7"));
}

void TestReportWindow::reversedPeriod()
{
    TfrmReport& f = *m_form;
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day, Day);
    QVERIFY(f.qrySumReport.isActive());
    // The start is moved one day past the end. This raises one warning box and closes the result.
    f.edtDateStartS->setDate(Day.addDays(1));
    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::Warning);
    QCOMPARE(boxes[0].title, QStringLiteral("Внимание"));
    QCOMPARE(boxes[0].text, QStringLiteral("Дата начала периода больше даты окончания периода."));
    QCOMPARE(boxes[0].buttons, QStringList({"OK"}));
    QVERIFY(!f.qrySumReport.isActive());
    QCOMPARE(f.dbgSumReportView->rowCount(), 0);
    // "Печатать" stays enabled and does nothing.
    QVERIFY(f.btnPrintS->isEnabled());
    f.btnPrintS->click();
    QVERIFY(m_printed.isEmpty());

    // The same warning on the detail tab.
    f.cbbProdCodeD->setCurrentIndex(1);
    // A product is already chosen, so the end falling before the start is what stops the detail
    // run. Only the end's change warns, which gives one box.
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day.addDays(-1));
    QCOMPARE(MsgBox::takeRecords().size(), 1);
    QVERIFY(!f.qryDetReport.isActive());
}

void TestReportWindow::enablingRules()
{
    TfrmReport& f = *m_form;
    // Show and print need both dates. Emptying either date disables both buttons and closes the
    // summary result.
    f.edtDateStartS->setDate(Day);
    QVERIFY(!f.btnShowS->isEnabled());
    f.edtDateEndS->setDate(Day);
    QVERIFY(f.btnShowS->isEnabled());
    QVERIFY(f.btnPrintS->isEnabled());
    f.edtDateEndS->setEmpty();
    QVERIFY(!f.btnShowS->isEnabled());
    QVERIFY(!f.btnPrintS->isEnabled());
    QVERIFY(!f.qrySumReport.isActive());
    // A radio change with a date empty only closes the result.
    f.rgpDeletedS->setItemIndex(1);
    QVERIFY(!f.qrySumReport.isActive());
    QVERIFY(!f.btnShowS->isEnabled());

    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    QVERIFY(!f.btnShowD->isEnabled()); // no product yet
    QVERIFY(!f.qryDetReport.isActive());
    // With both dates set, choosing a product runs the detail report at once and enables both
    // buttons.
    f.cbbProdNameD->setCurrentIndex(nameIndex("Болт М8"));
    QVERIFY(f.btnShowD->isEnabled());
    QVERIFY(f.btnPrintD->isEnabled());
    QVERIFY(f.qryDetReport.isActive());
    f.edtDateStartD->setEmpty();
    QVERIFY(!f.btnShowD->isEnabled());
    QVERIFY(!f.qryDetReport.isActive());
    // "Показать" repeats the run.
    f.edtDateStartD->setDate(Day);
    // The result is closed by hand first, so only the button click can have opened it again.
    f.qryDetReport.close();
    f.btnShowD->click();
    QVERIFY(f.qryDetReport.isActive());
}

void TestReportWindow::productListsClearEachOther()
{
    TfrmReport& f = *m_form;
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    // Code index 1 is 000001, which the detail query takes as its Prod parameter.
    f.cbbProdCodeD->setCurrentIndex(1);
    QCOMPARE(f.qryDetReport.param("Prod").toString(), QStringLiteral("000001"));
    // Picking the second "Гайка" clears the code combo and sets Prod to 000003, the code behind
    // that item.
    f.cbbProdNameD->setCurrentIndex(nameIndex("Гайка", 1));
    QCOMPARE(f.cbbProdCodeD->currentIndex(), -1);
    QCOMPARE(f.qryDetReport.param("Prod").toString(), QStringLiteral("000003"));
    f.cbbProdCodeD->setCurrentIndex(2);
    QCOMPARE(f.cbbProdNameD->currentIndex(), -1);
    QCOMPARE(f.qryDetReport.param("Prod").toString(), QStringLiteral("000002"));
}

// For "Болт М8" on Day under "Расход" there are rows at 08:00 and 17:30, plus the cancelled row 11
// at 12:00. Row 4 at 10:00 has the other operation and never shows. Rows come in time order.
void TestReportWindow::detailRows_data()
{
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("prod");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QStringList>("flags");

    QTest::newRow("by name, active") << true << "Болт М8" << 0 << 0 << "000001" << QStringList({"08:00:00", "17:30:00"})
                                     << QStringList({"0", "0"});
    QTest::newRow("by name, all, in time order")
        << true << "Болт М8" << 0 << 1 << "000001" << QStringList({"08:00:00", "12:00:00", "17:30:00"})
        << QStringList({"0", "1", "0"});
    QTest::newRow("by code") << false << "000001" << 0 << 0 << "000001" << QStringList({"08:00:00", "17:30:00"})
                             << QStringList({"0", "0"});
    QTest::newRow("first of two names") << true << "Гайка" << 0 << 0 << "000002" << QStringList({"11:00:00"})
                                        << QStringList({"0"});
    QTest::newRow("second of two names") << true << "Гайка" << 1 << 0 << "000003" << QStringList({"12:00:00"})
                                         << QStringList({"0"});
    QTest::newRow("off-catalogue by name")
        << true << " Товары не из справочника" << 0 << 0 << "000000" << QStringList({"13:00:00"}) << QStringList({"0"});
}

void TestReportWindow::detailRows()
{
    QFETCH(bool, byName);
    QFETCH(QString, product);
    QFETCH(int, occurrence);
    QFETCH(int, deleted);
    QFETCH(QString, prod);
    QFETCH(QStringList, times);
    QFETCH(QStringList, flags);

    TfrmReport& f = *m_form;
    // The deleted radio is set before the period and the product, so the run started by choosing
    // the product already uses it.
    f.rgpDeletedD->setItemIndex(deleted);
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    if (byName)
        f.cbbProdNameD->setCurrentIndex(nameIndex(product, occurrence));
    else
        f.cbbProdCodeD->setCurrentIndex(f.cbbProdCodeD->findText(product));
    QVERIFY(f.qryDetReport.isActive());
    QCOMPARE(f.qryDetReport.param("Prod").toString(), prod);
    QCOMPARE(column(f.dbgDetReportView, 1), times);
    QCOMPARE(column(f.dbgDetReportView, 4), flags);
    // Every row is dated Day, and the date column shows it in short form.
    QCOMPARE(column(f.dbgDetReportView, 0), QStringList(times.size(), shortDate(Day)));
    // The detail footer counts the rows in column 0.
    QCOMPARE(f.dbgDetReport->footer()->summaryText(0), QStringLiteral("Всего: %1").arg(times.size()));
}

void TestReportWindow::detailSortsByDeletedFlag()
{
    TfrmReport& f = *m_form;
    f.rgpDeletedD->setItemIndex(1);
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    // With all rows shown, 000001 gives three rows in time order, with flags 0, 1, 0.
    f.cbbProdCodeD->setCurrentIndex(1);
    QHeaderView* header = f.dbgDetReport->view()->horizontalHeader();
    // Clicking another header sorts nothing.
    emit header->sectionClicked(1);
    QCOMPARE(column(f.dbgDetReportView, 4), QStringList({"0", "1", "0"}));
    // The first click on the "Удален" column sorts ascending and the second sorts descending.
    emit header->sectionClicked(4);
    QCOMPARE(column(f.dbgDetReportView, 4), QStringList({"0", "0", "1"}));
    emit header->sectionClicked(4);
    QCOMPARE(column(f.dbgDetReportView, 4), QStringList({"1", "0", "0"}));
    // Selected rows act on their own journal rows, whatever the order shown.
    selectRows(f.dbgDetReport, {0});
    // After the descending sort, row 0 is LOG_ID 11, the cancelled 12:00 row. Restoring it sets
    // index 10 of cancelFlags back to 0.
    f.btnRestoreD->click();
    QCOMPARE(cancelFlags().at(10), 0);
}

void TestReportWindow::summaryDelete()
{
    TfrmReport& f = *m_form;
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day, Day);
    selectRows(f.dbgSumReport, {1, 2}); // " Шоколад 'Аленка'" and "Болт М8"
    // Deleting runs the summary update once for each selected code, over the shown period and
    // operation.
    f.btnDeleteS->click();
    // Active rows of those products, that operation and that day are marked; nothing else.
    QList<int> expected = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    // LOG_IDs 1 and 2 (000001) and 10 (000004) are newly set, and 11 was already 1. Rows 3, 4 and
    // 9 of 000001 stay 0 because of their day or operation.
    QCOMPARE(cancelFlags(), expected);
    // The result is read again, and the two products with no active rows left drop out.
    QCOMPARE(column(f.dbgSumReportView, 1), QStringList({" Товары не из справочника", "Гайка", "Гайка"}));

    // Under "Все" the sums stay the same after a delete.
    f.rgpDeletedS->setItemIndex(1);
    const QStringList before = column(f.dbgSumReportView, 2);
    // Row 0 is 000000, whose only row on Day is LOG_ID 7, at index 6.
    selectRows(f.dbgSumReport, {0});
    f.btnDeleteS->click();
    QCOMPARE(column(f.dbgSumReportView, 2), before);
    QCOMPARE(cancelFlags().at(6), 1);
}

void TestReportWindow::deleteWithoutSelectionOrResult()
{
    TfrmReport& f = *m_form;
    const QList<int> before = cancelFlags();
    // No result shown: nothing happens, no error.
    f.btnDeleteS->click();
    // The detail buttons also do nothing while no detail result is open.
    f.btnDeleteD->click();
    f.btnRestoreD->click();
    QCOMPARE(cancelFlags(), before);

    // Rows shown, none selected: nothing changes and the result is read again.
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day, Day);
    // This row is added outside the window. It can only show up if the delete below reads the
    // summary again.
    exec(InsertJournalRow,
         {{"LOG_ID", 13},
          {"PROD_CODE", "000002"},
          {"OPER_DATE", Day},
          {"OPER_TIME", "18:00:00"},
          {"WEIGHT_TOT", 1.0},
          {"WEIGHT_UR", "1"},
          {"WEIGHT_US", "1"},
          {"QUANT", 100},
          {"WEIGHT_ACC", 0.5},
          {"OPER_TYPE", 2}});
    f.dbgSumReport->view()->selectionModel()->clearSelection();
    // With nothing selected no row changes, but the summary is read again, so 000002 now sums 3 +
    // 100 = 103.
    f.btnDeleteS->click();
    // Only the first twelve flags are compared, since LOG_ID 13 now exists.
    QCOMPARE(cancelFlags().mid(0, 12), before);
    QCOMPARE(column(f.dbgSumReportView, 2).at(3), QStringLiteral("103")); // "Гайка" 000002
}

void TestReportWindow::detailDeleteAndRestore()
{
    TfrmReport& f = *m_form;
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    f.cbbProdNameD->setCurrentIndex(nameIndex("Болт М8"));
    // The active rows are 08:00 (LOG_ID 1) and 17:30 (LOG_ID 2), so row 1 is LOG_ID 2.
    selectRows(f.dbgDetReport, {1});
    f.btnDeleteD->click();
    QCOMPARE(cancelFlags(), QList<int>({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    QCOMPARE(column(f.dbgDetReportView, 1), QStringList({"08:00:00"}));

    // With all rows shown, the cancelled 12:00 row (LOG_ID 11) appears between the other two.
    f.rgpDeletedD->setItemIndex(1);
    QCOMPARE(column(f.dbgDetReportView, 1), QStringList({"08:00:00", "12:00:00", "17:30:00"}));
    selectRows(f.dbgDetReport, {0, 1, 2});
    // Restore writes 0 for all three selected rows, LOG_ID 11 included, so every flag ends at 0.
    f.btnRestoreD->click();
    QCOMPARE(cancelFlags(), QList<int>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(column(f.dbgDetReportView, 4), QStringList({"0", "0", "0"}));
    // Deleting an already deleted row writes the same value again.
    selectRows(f.dbgDetReport, {0});
    // Row 0 is the 08:00 row, LOG_ID 1.
    f.btnDeleteD->click();
    f.btnDeleteD->click(); // the selection is gone after the re-run: nothing more changes
    QCOMPARE(cancelFlags(), QList<int>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

void TestReportWindow::printSummary()
{
    TfrmReport& f = *m_form;
    // With all rows, 000001 sums 31, because cancelled row 11 is included.
    f.rgpDeletedS->setItemIndex(1);
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day, Day);
    // The dates printed are those of the shown result, not what the edits hold later.
    f.btnPrintS->click();
    QCOMPARE(m_printed.size(), 1);
    // The report variable holds the start date as a quoted string.
    QVERIFY(f.repReport.variable("DateS") == "'" + shortDate(Day) + "'");

    const PreparedReport& report = m_printed.first();
    // The texts of page 0 of the prepared report.
    const QStringList texts = report.texts(0);
    QVERIFY(texts.contains(QStringLiteral("с %1 по %1\nРасход\nВсе").arg(shortDate(Day))));
    QVERIFY(texts.contains(QStringLiteral(" Товары не из справочника")));
    QVERIFY(texts.contains(grouped(QStringLiteral("1G234.500"))));
    QVERIFY(texts.contains(QStringLiteral("45"))); // 6 + 31 + 3 + 4 + 1

    // The PDF part needs pdftotext. Without it the checks on the prepared report above still
    // count.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("summary.pdf"));
    ReportRenderer::writePdf(report, path);
    const QString text = pdfText(path);
    // The mass total now includes row 11: 1239.8 + 0.125 = 1239.925. Separators are turned into
    // plain spaces to match what pdfText returns.
    for (const QString& expected : {QStringLiteral("Суммарный отчет"),
                                    QStringLiteral("с %1 по %1").arg(shortDate(Day)),
                                    QStringLiteral("Расход"),
                                    QStringLiteral("Все"),
                                    QStringLiteral("Шоколад 'Аленка'"),
                                    QStringLiteral("Товары не из справочника"),
                                    grouped(QStringLiteral("1G234.500")).replace(QChar(0xA0), u' '),
                                    grouped(QStringLiteral("1G239.925")).replace(QChar(0xA0), u' ')})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in:\n" + text));
}

void TestReportWindow::printDetail_data()
{
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("printedName");

    // The printed name drops the leading blank of the catalogue name. The code is the same whether
    // the product was picked by name or by code.
    QTest::newRow("quote and blank, by name") << true << " Шоколад 'Аленка'"
                                              << "000004"
                                              << "Шоколад 'Аленка'";
    QTest::newRow("quote and blank, by code") << false << "000004"
                                              << "000004"
                                              << "Шоколад 'Аленка'";
    QTest::newRow("off-catalogue, by name") << true << " Товары не из справочника"
                                            << "000000"
                                            << "Товары не из справочника";
    QTest::newRow("off-catalogue, by code") << false << "000000"
                                            << "000000"
                                            << "Товары не из справочника";
    QTest::newRow("deleted rows listed") << true << "Болт М8"
                                         << "000001"
                                         << "Болт М8";
}

void TestReportWindow::printDetail()
{
    QFETCH(bool, byName);
    QFETCH(QString, product);
    QFETCH(QString, code);
    QFETCH(QString, printedName);

    TfrmReport& f = *m_form;
    f.rgpDeletedD->setItemIndex(1);
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    if (byName)
        f.cbbProdNameD->setCurrentIndex(nameIndex(product));
    else
        f.cbbProdCodeD->setCurrentIndex(f.cbbProdCodeD->findText(product));
    // All rows are on and Day is the period, so every row states "Все" and a one-day period.
    f.btnPrintD->click();
    QCOMPARE(m_printed.size(), 1);
    const QStringList texts = m_printed.first().texts(0);
    const QStringList title = {QStringLiteral("Код PLU:"),
                               code,
                               QStringLiteral("Наименование:"),
                               printedName,
                               QStringLiteral("Период:"),
                               QStringLiteral("с %1 по %1").arg(shortDate(Day)),
                               QStringLiteral("Операция:"),
                               QStringLiteral("Расход"),
                               QStringLiteral("Записи:"),
                               QStringLiteral("Все")};
    // Index 0 is skipped. The title's captions and values follow in a fixed order from index 1.
    QVERIFY2(texts.mid(1, title.size()) == title, qPrintable(texts.join('|')));
    // The rows' dates from the table's "YYYY-MM-DD" text, in the system's short form.
    QVERIFY2(texts.contains(shortDate(Day)), qPrintable(texts.join('|')));
    // The ISO form of the date must not appear anywhere on the page.
    QVERIFY(!texts.contains(Day.toString(Qt::ISODate)));

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detail.pdf"));
    ReportRenderer::writePdf(m_printed.first(), path);
    const QString text = pdfText(path);
    QVERIFY2(text.contains(printedName), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Отчет по товару")), qPrintable(text));
    if (code == QLatin1String("000001")) {
        // Three rows, the deleted one marked, totals over all three.
        const auto word = [](const QString& w) {
            // Matches w only where it is not part of a longer word, so "Да" is not counted inside
            // "Дата".
            return QRegularExpression(QStringLiteral("(?<!\\w)%1(?!\\w)").arg(w),
                                      QRegularExpression::UseUnicodePropertiesOption);
        };
        // The two active rows print "Нет" and the cancelled row prints "Да".
        QCOMPARE(text.count(word(QStringLiteral("Нет"))), 2);
        QCOMPARE(text.count(word(QStringLiteral("Да"))), 1);
        // Totals over all three rows: 10 + 20 + 1 = 31 pieces and 1.5 + 2.5 + 0.125 = 4.125 kg.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Итого\\s+31\\s+4\\.125"))), qPrintable(text));
    }
}

void TestReportWindow::printLongName_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("1 character") << 1;
    QTest::newRow("60 characters") << 60;
    // The longest case is 150 characters.
    QTest::newRow("150 characters, the whole field") << 150;
}

// The title of the per-product report grows with the name: every caption stays on the line of
// its value, the name prints whole and the period prints with both dates.
void TestReportWindow::printLongName()
{
    QFETCH(int, length);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QString name;
    const QStringList words = {"Болт", "оцинкованный", "с", "шестигранной", "головкой", "М8х40", "DIN", "933"};
    // Appends the words, each followed by a blank, until the name reaches the length, then cuts
    // it. Length 1 gives "Б". For length 60 the words reach 56 characters after "933 ", and the
    // next "Болт " brings the total to 61.
    for (int i = 0; name.size() < length; ++i)
        name += words[i % words.size()] + u' ';
    name = name.left(length);
    // A trailing blank would vanish in simplified() below, so it is replaced with a letter. The
    // 60-character cut ends in "Болт" and is left as it is.
    if (name.endsWith(u' '))
        name[length - 1] = u'Ж';
    // A product with code 000007 and a single Day row, LOG_ID 20, that carries it.
    exec(QStringLiteral("insert into Products.dbf (PROD_ID,PROD_CODE,PROD_NAME) values (7, '000007', :NAME)"),
         {{"NAME", name}});
    exec(InsertJournalRow,
         {{"LOG_ID", 20},
          {"PROD_CODE", QStringLiteral("000007")},
          {"OPER_DATE", Day},
          {"OPER_TIME", QStringLiteral("10:00:00")},
          {"WEIGHT_TOT", 2.5},
          {"WEIGHT_UR", QStringLiteral("1")},
          {"WEIGHT_US", QStringLiteral("1")},
          {"QUANT", 4},
          {"WEIGHT_ACC", 0.5},
          {"OPER_TYPE", 2}});
    TfrmReport& f = *m_form;
    f.hide();
    f.show(); // the product lists are read again
    // A two-day period, so the period line must carry both dates.
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day.addDays(1));
    f.cbbProdNameD->setCurrentIndex(nameIndex(name));
    // Only LOG_ID 20 has code 000007 in the period.
    QCOMPARE(f.qryDetReport.rowCount(), 1);
    f.btnPrintD->click();
    QCOMPARE(m_printed.size(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("detail.pdf"));
    ReportRenderer::writePdf(m_printed.first(), path);
    const QStringList lines = pdfText(path).split(u'\n');
    // Returns the first line whose trimmed text starts with the caption, or -1.
    const auto lineOf = [&](const QString& caption) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed().startsWith(caption))
                return i;
        }
        return -1;
    };
    const int code = lineOf(QStringLiteral("Код PLU:"));
    const int nameLine = lineOf(QStringLiteral("Наименование:"));
    const int period = lineOf(QStringLiteral("Период:"));
    const int operation = lineOf(QStringLiteral("Операция:"));
    const int records = lineOf(QStringLiteral("Записи:"));
    const QString all = lines.join(u'\n');
    // Every caption is found, and each one comes on a later line than the one before.
    QVERIFY2(code >= 0 && nameLine > code && period > nameLine && operation > period && records > operation,
             qPrintable(all));
    QVERIFY2(lines[code].contains(QStringLiteral("000007")), qPrintable(all));
    QVERIFY2(lines[period].contains(QStringLiteral("с %1 по %2").arg(shortDate(Day), shortDate(Day.addDays(1)))),
             qPrintable(all));
    QVERIFY2(lines[operation].contains(QStringLiteral("Расход")), qPrintable(all));
    // "Активные" because the detail deleted radio is still at its starting index 0.
    QVERIFY2(lines[records].contains(QStringLiteral("Активные")), qPrintable(all));
    // The name, from its caption's line down to the period's, word for word.
    QStringList nameLines = lines.mid(nameLine, period - nameLine);
    // The first line loses its caption. The wrapped lines are then joined, and simplified() folds
    // away the spacing from the layout.
    nameLines[0] = nameLines[0].trimmed().mid(QStringLiteral("Наименование:").size());
    const QString printed = nameLines.join(u' ').simplified();
    QCOMPARE(printed, name.simplified());
}

void TestReportWindow::printDoesNothingWithoutRows()
{
    TfrmReport& f = *m_form;
    // No result is open, so neither print button does anything.
    f.btnPrintS->click();
    f.btnPrintD->click();
    // No journal rows fall on that day, so the summary opens with no rows and printing still does
    // nothing.
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day.addDays(30), Day.addDays(30));
    QVERIFY(f.qrySumReport.isActive());
    QCOMPARE(f.qrySumReport.rowCount(), 0);
    f.btnPrintS->click();
    QVERIFY(m_printed.isEmpty());
}

void TestReportWindow::templatesBesideTheExecutable()
{
    // The folder is the application's directory with a trailing slash, and both templates must be
    // found there.
    QCOMPARE(m_form->templateFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    QVERIFY(QFileInfo::exists(m_form->templateFolder() + QStringLiteral("SumReport.fr3")));
    QVERIFY(QFileInfo::exists(m_form->templateFolder() + QStringLiteral("DetReport.fr3")));
}

void TestReportWindow::printTemplateFaults_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no template file at all
    QTest::addColumn<QString>("message"); // empty: no error

    QTest::newRow("missing template") << QByteArray() << QStringLiteral("DetReport.fr3");
    // "folder" and "empty" are markers handled in the test, not template text.
    QTest::newRow("folder in its place") << QByteArray("folder") << QStringLiteral("DetReport.fr3");
    QTest::newRow("empty file") << QByteArray("empty") << QStringLiteral("DetReport.fr3");
    QTest::newRow("not a template") << QByteArray("<report><band type=") << QStringLiteral("DetReport.fr3");
    // A malformed SUM expression. The error must name SUM.
    QTest::newRow("syntax error") << QByteArray("<report><band type=\"reportTitle\" height=\"20\">"
                                                "<text>[SUM(&lt;rdbReport.\"QUANT\"&gt;,]</text></band></report>")
                                  << QStringLiteral("SUM");
    // A field the dataset does not have. The error must name WEIGHT.
    QTest::newRow("unknown field") << QByteArray("<report><datasets><dataset name=\"rdbReport\"/></datasets>"
                                                 "<band type=\"masterData\" name=\"mdMain\" dataset=\"rdbReport\" "
                                                 "height=\"20\"><text name=\"Memo9\" width=\"100\" height=\"20\">"
                                                 "[rdbReport.\"WEIGHT\"]</text></band></report>")
                                   << QStringLiteral("WEIGHT");
}

// A template that is missing or cannot be used shows its fault, naming the file, through the
// error hook, and no report opens.
void TestReportWindow::printTemplateFaults()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("DetReport.fr3"));
    // "folder" puts a directory at the template's path, "empty" leaves a zero-length file, any
    // other content is written as it is, and no content leaves no file at all.
    if (content == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (content != "empty")
            file.write(content);
    }
    TfrmReport& f = *m_form;
    // Points the form at the temporary folder, so DetReport.fr3 is looked for there.
    f.setTemplateFolder(folder.path());
    f.pagReports->setCurrentWidget(f.tabDetails);
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    f.cbbProdCodeD->setCurrentIndex(1);
    QTest::mouseClick(f.btnPrintD, Qt::LeftButton);

    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    QCOMPARE(m_printed.size(), 0);
    QCOMPARE(boxes.size(), 1);
    // The fault shows as one standard error box, and the presenter never receives a report.
    QCOMPARE(boxes[0].kind, MsgBox::StandardError);
    QVERIFY2(boxes[0].text.contains(message), qPrintable(boxes[0].text));
    // Only the missing-file case also checks that the full path is named.
    if (content.isEmpty())
        QVERIFY2(boxes[0].text.contains(path), qPrintable(boxes[0].text));
    // The dataset is unbound again: a template that reads it now fails to find it.
    f.repReport.loadFromData("<report><band type=\"reportTitle\" height=\"20\"><text>[rdbReport.\"QUANT\"]</text>"
                             "</band></report>");
    // prepare throws ReportError because rdbReport is no longer bound.
    QVERIFY_THROWS_EXCEPTION(ReportError, f.repReport.prepare());
}

void TestReportWindow::dateEditEmptiness()
{
    ReportDateEdit edit;
    // Counts every changed emission of the edit.
    QSignalSpy changes(&edit, &ReportDateEdit::changed);
    QVERIFY(edit.isEmpty());
    QVERIFY(edit.dateText().isEmpty());
    edit.setDate(Day);
    // dateText follows the edit's display format.
    QCOMPARE(edit.dateText(), Day.toString(edit.displayFormat()));
    QCOMPARE(changes.count(), 1);
    edit.show();
    edit.setFocus();
    edit.selectAll();
    // Deleting all the text empties the edit and emits changed once.
    QTest::keyClick(&edit, Qt::Key_Delete);
    QVERIFY(edit.isEmpty());
    QCOMPARE(changes.count(), 2);
    // A typed date counts once, when it is complete.
    QTest::keyClicks(&edit, Day.toString(edit.displayFormat()));
    // Typing the full date emits nothing while the keys go in.
    QCOMPARE(changes.count(), 2);
    QTest::keyClick(&edit, Qt::Key_Return);
    // Return commits the typed date, and that is the one emission.
    QCOMPARE(changes.count(), 3);
    QCOMPARE(edit.date(), Day);
    edit.setEmpty();
    // setEmpty also emits changed.
    QCOMPARE(changes.count(), 4);
    // Stepping up from empty starts at today.
    edit.stepUp();
    // Stepping up from empty starts at today.
    QCOMPARE(edit.date(), QDate::currentDate());
    // An invalid date given through setDateValue empties the edit.
    edit.setDateValue(QDate());
    QVERIFY(edit.isEmpty());
}

void TestReportWindow::quitClosesResults()
{
    TfrmReport& f = *m_form;
    setPeriod(f.edtDateStartS, f.edtDateEndS, Day, Day);
    f.pagReports->setCurrentWidget(f.tabDetails);
    setPeriod(f.edtDateStartD, f.edtDateEndD, Day, Day);
    f.cbbProdCodeD->setCurrentIndex(1);
    // Both results are open before quitting, so the checks below show that quitting closes them.
    QVERIFY(f.qrySumReport.isActive() && f.qryDetReport.isActive());
    // Esc is no cancel button here: the window stays.
    QTest::keyClick(&f, Qt::Key_Escape);
    QVERIFY(f.isVisible());
    // The quit button hides the window and closes all three queries, the product list included.
    f.btnQuitP->click();
    QVERIFY(!f.isVisible());
    QVERIFY(!f.qrySumReport.isActive());
    QVERIFY(!f.qryDetReport.isActive());
    QVERIFY(!f.qryProducts.isActive());
    // Shown again: the summary tab, dates cleared, product choice cleared.
    f.show();
    // Showing again returns to the summary tab, empties the detail dates and clears the product,
    // so show stays disabled.
    QCOMPARE(f.pagReports->currentWidget(), f.tabSummary);
    QVERIFY(f.edtDateStartD->dateText().isEmpty());
    QCOMPARE(f.cbbProdCodeD->currentIndex(), -1);
    QVERIFY(!f.btnShowD->isEnabled());
}

SCALES_GUI_TEST_MAIN(TestReportWindow)
#include "TestReportWindow.moc"
