/*
 * Runs the journal-report dialog, which has a summary tab over all products and a detail tab for
 * one product; each tab's period, operation and record filters feed a query shown in a grid.
 * Changing any filter recomputes the buttons' enabling and re-runs the query through btnShowSClick
 * or btnShowDClick; each closes the previous result first and reopens it only when the filter is
 * complete and the period is in order. Delete and restore write to the database once per selected
 * grid row, then re-run the query. Print loads a template, binds the open result as the rdbReport
 * dataset, sets header variables from the query's parameters and hands the prepared report to the
 * presenter; export builds a table from the grid model. FormShow refills the product lists and
 * clears the filters each time the program shows the window.
 */
#include "reports/fReport.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/MsgBox.h"
#include "app/MyStrLib.h"
#include "app/StartupPaths.h"
#include "export/ExportDialog.h"
#include "export/ExportSources.h"
#include "reports/ReportDateEdit.h"
#include "reports/ReportError.h"
#include "reports/ReportExpression.h"
#include "reports/ReportGridModel.h"
#include "reports/ReportPreview.h"
#include "reports/ReportStatements.h"
#include "reports/SnapshotDataset.h"
#include "widgets/BandedGrid.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/ColumnFitter.h"
#include "widgets/CommandButton.h"
#include "widgets/GridFooter.h"
#include "widgets/GridNavigator.h"
#include "widgets/RadioGroup.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString ReversedPeriod = QStringLiteral("Дата начала периода больше даты окончания периода.");
// This is the name under which each print binds its dataset; template fields such as
// rdbReport."WEIGHT_TOT" are looked up under it.
const QString DatasetName = QStringLiteral("rdbReport");
// The name items keep the product's code beside the name: as a number, and as stored.
constexpr int CodeNumberRole = Qt::UserRole;
constexpr int CodeTextRole = Qt::UserRole + 1;

QString radioCaption(const RadioGroup* group)
{
    // When item() gives no button, the caption is empty, and the report variable becomes an empty
    // quoted string.
    const QRadioButton* chosen = group->item(group->itemIndex());
    return chosen ? chosen->text() : QString();
}

QString shortDate(const QVariant& value)
{
    // This serves the DateS and DateE report variables, which print in the system's short date
    // form, while proposedFileName uses a fixed dd.MM.yyyy form.
    return QLocale::system().toString(value.toDate(), QLocale::ShortFormat);
}

// Unbinds the report dataset when a print ends, however it ends.
struct DatasetBinding
{
    ReportEngine& engine;
    // Binding here and clearing in the destructor ties the binding to the print's scope. The
    // SnapshotDataset in btnPrintSClick and btnPrintDClick is a local variable, so the engine is
    // unbound whether the print returns or throws.
    DatasetBinding(ReportEngine& e, const ReportDataset* dataset) : engine(e)
    {
        engine.bindDataset(DatasetName, dataset);
    }
    ~DatasetBinding() { engine.bindDataset(DatasetName, nullptr); }
};

} // namespace

TfrmReport::TfrmReport(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("Формирование отчетов по журналу операций"));
    // With CustomizeWindowHint, only the listed decorations appear: a title, the system menu and a
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // The window's texts are in the small 8-point size its column widths were laid out for.
    QFont small = font();
    small.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), small.family()});
    small.setPointSize(8);
    setFont(small);
    resize(526, 421);

    // Each query keeps its own lines, which btnShowSClick and btnShowDClick change through
    // ReportStatements::setActiveOnly before each open.
    qrySumReport.lines = ReportStatements::sumReportLines();
    qryDetReport.lines = ReportStatements::detReportLines();
    qryProducts.lines = QStringList {ReportStatements::products()};

    pagReports = new QTabWidget(this);
    pagReports->setObjectName(QStringLiteral("pagReports"));
    tabSummary = buildSummaryTab();
    tabDetails = buildDetailsTab();
    pagReports->addTab(tabSummary, QStringLiteral("Суммарный отчет"));
    pagReports->addTab(tabDetails, QStringLiteral("Отчет по товару"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pagReports);
    // setUpGrids needs the grids from both build functions and the queries' models, so it must run
    // after the tabs exist.
    setUpGrids();

    connect(btnShowS, &QPushButton::clicked, this, &TfrmReport::btnShowSClick);
    // A change in either radio group re-runs the query at once. The date editors go through the
    // PropertiesChange handlers so the buttons' enabling is recomputed before the query runs.
    connect(rgpOperTypeS, &RadioGroup::itemIndexChanged, this, &TfrmReport::btnShowSClick);
    connect(rgpDeletedS, &RadioGroup::itemIndexChanged, this, &TfrmReport::btnShowSClick);
    connect(edtDateStartS, &ReportDateEdit::changed, this, &TfrmReport::edtDateStartSPropertiesChange);
    connect(edtDateEndS, &ReportDateEdit::changed, this, &TfrmReport::edtDateStartSPropertiesChange);
    connect(btnShowD, &QPushButton::clicked, this, &TfrmReport::btnShowDClick);
    connect(rgpOperTypeD, &RadioGroup::itemIndexChanged, this, &TfrmReport::btnShowDClick);
    connect(rgpDeletedD, &RadioGroup::itemIndexChanged, this, &TfrmReport::btnShowDClick);
    connect(edtDateStartD, &ReportDateEdit::changed, this, &TfrmReport::edtDateStartDPropertiesChange);
    connect(edtDateEndD, &ReportDateEdit::changed, this, &TfrmReport::edtDateStartDPropertiesChange);
    // The lambdas tell cbbProductsDPropertiesChange which list changed, so it can clear the other
    // one.
    connect(
        cbbProdCodeD, &QComboBox::currentIndexChanged, this, [this] { cbbProductsDPropertiesChange(cbbProdCodeD); });
    connect(
        cbbProdNameD, &QComboBox::currentIndexChanged, this, [this] { cbbProductsDPropertiesChange(cbbProdNameD); });
    connect(btnDeleteS, &QPushButton::clicked, this, &TfrmReport::btnDeleteSClick);
    // Delete and restore share one handler; the button passed in decides whether IS_CANCEL is set
    // to 1 or 0.
    connect(btnDeleteD, &QPushButton::clicked, this, [this] { btnDeleteDClick(btnDeleteD); });
    connect(btnRestoreD, &QPushButton::clicked, this, [this] { btnDeleteDClick(btnRestoreD); });
    connect(btnQuitS, &QPushButton::clicked, this, &TfrmReport::btnQuitSClick);
    connect(btnQuitP, &QPushButton::clicked, this, &TfrmReport::btnQuitSClick);
    connect(btnPrintS, &QPushButton::clicked, this, &TfrmReport::btnPrintSClick);
    connect(btnPrintD, &QPushButton::clicked, this, &TfrmReport::btnPrintDClick);
    connect(btnExportS, &QPushButton::clicked, this, [this] { runGuarded([this] { btnExportSClick(); }); });
    connect(btnExportD, &QPushButton::clicked, this, [this] { runGuarded([this] { btnExportDClick(); }); });

    // The default presenter calls ReportPreview::exec with this window and the proposed file name.
    // setReportPresenter can replace it, and with an empty presenter showReport prepares the
    // report without showing it.
    m_presenter = [this](const PreparedReport& report, const QString& fileName) {
        ReportPreview::exec(report, this, fileName);
    };
}

TfrmReport::~TfrmReport() = default;

void TfrmReport::setReportPresenter(ReportPresenter presenter)
{
    m_presenter = std::move(presenter);
}

QWidget* TfrmReport::buildSummaryTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabSummary"));

    auto* top = new QWidget(tab);
    top->setObjectName(QStringLiteral("pnlTopS"));
    edtDateStartS = new ReportDateEdit(top);
    edtDateStartS->setObjectName(QStringLiteral("edtDateStartS"));
    edtDateEndS = new ReportDateEdit(top);
    edtDateEndS->setObjectName(QStringLiteral("edtDateEndS"));
    btnShowS = makeButton(QStringLiteral("Показать"), QStringLiteral("btnShowS"), top);
    btnPrintS = makeButton(QStringLiteral("Печатать"), QStringLiteral("btnPrintS"), top);
    // Show and print start disabled; applySummaryEnabling turns them on once both dates have text.
    btnShowS->setEnabled(false);
    btnPrintS->setEnabled(false);
    rgpOperTypeS =
        new RadioGroup(QStringLiteral("Операция"), {QStringLiteral("Приход"), QStringLiteral("Расход")}, top);
    rgpOperTypeS->setObjectName(QStringLiteral("rgpOperTypeS"));
    // The dialog starts on the second operation, which sends OPER_TYPE 2 because the query
    // receives itemIndex() + 1.
    rgpOperTypeS->setItemIndex(1);
    rgpDeletedS = new RadioGroup(QStringLiteral("Записи"), {QStringLiteral("Активные"), QStringLiteral("Все")}, top);
    rgpDeletedS->setObjectName(QStringLiteral("rgpDeletedS"));
    // Index 0 means active records only, because btnShowSClick tests itemIndex() == 0.
    rgpDeletedS->setItemIndex(0);

    auto* filters = new QGridLayout(top);
    filters->setContentsMargins(6, 6, 6, 2);
    auto* startLabel = new QLabel(QStringLiteral("Начало:"), top);
    startLabel->setBuddy(edtDateStartS);
    auto* endLabel = new QLabel(QStringLiteral("Окончание:"), top);
    endLabel->setBuddy(edtDateEndS);
    filters->addWidget(startLabel, 0, 0);
    filters->addWidget(edtDateStartS, 0, 1);
    filters->addWidget(endLabel, 1, 0);
    filters->addWidget(edtDateEndS, 1, 1);
    // The radio groups span rows 0 and 1 so they sit beside both date lines, and column 5
    // stretches to keep the whole block at the left.
    filters->addWidget(rgpOperTypeS, 0, 2, 2, 1);
    filters->addWidget(rgpDeletedS, 0, 3, 2, 1);
    filters->addWidget(btnShowS, 0, 4);
    filters->addWidget(btnPrintS, 1, 4);
    filters->setColumnStretch(5, 1);

    dbgSumReport = new BandedGrid(tab);
    dbgSumReport->setObjectName(QStringLiteral("dbgSumReport"));

    auto* bottom = new QWidget(tab);
    bottom->setObjectName(QStringLiteral("pnlBottomS"));
    btnDeleteS = makeButton(QStringLiteral("Удалить записи"), QStringLiteral("btnDeleteS"), bottom);
    btnExportS = makeButton(QStringLiteral("Экспорт"), QStringLiteral("btnExportS"), bottom);
    btnExportS->setEnabled(false);
    btnQuitS = makeButton(QStringLiteral("Выход"), QStringLiteral("btnQuitS"), bottom);
    auto* actions = new QHBoxLayout(bottom);
    actions->setContentsMargins(6, 2, 6, 6);
    actions->addWidget(btnDeleteS);
    actions->addWidget(btnExportS);
    actions->addStretch(1);
    actions->addWidget(btnQuitS);

    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(dbgSumReport, 1);
    layout->addWidget(bottom);
    return tab;
}

QWidget* TfrmReport::buildDetailsTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabDetails"));

    auto* top = new QWidget(tab);
    top->setObjectName(QStringLiteral("pnlTopD"));
    edtDateStartD = new ReportDateEdit(top);
    edtDateStartD->setObjectName(QStringLiteral("edtDateStartD"));
    edtDateEndD = new ReportDateEdit(top);
    edtDateEndD->setObjectName(QStringLiteral("edtDateEndD"));
    cbbProdCodeD = new QComboBox(top);
    cbbProdCodeD->setObjectName(QStringLiteral("cbbProdCodeD"));
    cbbProdNameD = new QComboBox(top);
    cbbProdNameD->setObjectName(QStringLiteral("cbbProdNameD"));
    for (QComboBox* list : {cbbProdCodeD, cbbProdNameD}) {
        list->setEditable(false);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    // Minimum widths are counted in characters: 7 for the code list and 16 for the name list. This
    // size policy keeps long names from widening the window.
    cbbProdCodeD->setMinimumContentsLength(7);
    cbbProdNameD->setMinimumContentsLength(16);
    btnShowD = makeButton(QStringLiteral("Показать"), QStringLiteral("btnShowD"), top);
    btnPrintD = makeButton(QStringLiteral("Печатать"), QStringLiteral("btnPrintD"), top);
    btnShowD->setEnabled(false);
    btnPrintD->setEnabled(false);
    rgpOperTypeD =
        new RadioGroup(QStringLiteral("Операция"), {QStringLiteral("Приход"), QStringLiteral("Расход")}, top);
    rgpOperTypeD->setObjectName(QStringLiteral("rgpOperTypeD"));
    rgpOperTypeD->setItemIndex(1);
    rgpDeletedD =
        new RadioGroup(QStringLiteral("Удаленные "), {QStringLiteral("Активные"), QStringLiteral("Все")}, top);
    rgpDeletedD->setObjectName(QStringLiteral("rgpDeletedD"));
    rgpDeletedD->setItemIndex(0);

    auto* filters = new QGridLayout(top);
    filters->setContentsMargins(6, 6, 6, 2);
    auto* startLabel = new QLabel(QStringLiteral("Начало:"), top);
    startLabel->setBuddy(edtDateStartD);
    auto* endLabel = new QLabel(QStringLiteral("Окончание:"), top);
    endLabel->setBuddy(edtDateEndD);
    auto* productLabel = new QLabel(QStringLiteral("Товар."), top);
    auto* codeLabel = new QLabel(QStringLiteral("Код:"), top);
    codeLabel->setBuddy(cbbProdCodeD);
    auto* nameLabel = new QLabel(QStringLiteral("Наименование:"), top);
    nameLabel->setBuddy(cbbProdNameD);
    // The same filter block as the summary's, with the product on a line of its own below.
    filters->addWidget(startLabel, 0, 0);
    filters->addWidget(edtDateStartD, 0, 1);
    filters->addWidget(endLabel, 1, 0);
    filters->addWidget(edtDateEndD, 1, 1);
    filters->addWidget(rgpOperTypeD, 0, 2, 2, 1);
    filters->addWidget(rgpDeletedD, 0, 3, 2, 1);
    filters->addWidget(btnShowD, 0, 4);
    filters->addWidget(btnPrintD, 1, 4);
    filters->setColumnStretch(5, 1);
    auto* product = new QHBoxLayout;
    product->addWidget(productLabel);
    product->addSpacing(6);
    product->addWidget(codeLabel);
    product->addWidget(cbbProdCodeD);
    product->addSpacing(6);
    product->addWidget(nameLabel);
    product->addWidget(cbbProdNameD, 1);
    // The product line takes row 2 across all six grid columns.
    filters->addLayout(product, 2, 0, 1, 6);

    dbgDetReport = new BandedGrid(tab);
    dbgDetReport->setObjectName(QStringLiteral("dbgDetReport"));

    auto* bottom = new QWidget(tab);
    bottom->setObjectName(QStringLiteral("pnlBottomD"));
    btnDeleteD = makeButton(QStringLiteral("Удалить записи"), QStringLiteral("btnDeleteD"), bottom);
    btnRestoreD = makeButton(QStringLiteral("Восстановить записи"), QStringLiteral("btnRestoreD"), bottom);
    btnExportD = makeButton(QStringLiteral("Экспорт"), QStringLiteral("btnExportD"), bottom);
    btnExportD->setEnabled(false);
    btnQuitP = makeButton(QStringLiteral("Выход"), QStringLiteral("btnQuitP"), bottom);
    auto* actions = new QHBoxLayout(bottom);
    actions->setContentsMargins(6, 2, 6, 6);
    actions->addWidget(btnDeleteD);
    actions->addWidget(btnRestoreD);
    actions->addWidget(btnExportD);
    actions->addStretch(1);
    actions->addWidget(btnQuitP);

    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(dbgDetReport, 1);
    layout->addWidget(bottom);
    return tab;
}

void TfrmReport::setUpGrids()
{
    const Qt::Alignment centred = Qt::AlignHCenter;
    const Qt::Alignment plain = Qt::AlignLeft;
    // The column order here sets the indices used by the width lists and footers below: in the
    // summary, 2 is QUANT and 3 is WEIGHT_TOT.
    dbgSumReportView =
        new ReportGridModel(qrySumReport.model(),
                            {{QStringLiteral("PROD_CODE"), QStringLiteral("PLU"), centred, false},
                             {QStringLiteral("PROD_NAME"), QStringLiteral("Наименование товара"), centred, false},
                             {QStringLiteral("QUANT"), QStringLiteral("Кол-во, шт."), centred, false},
                             {QStringLiteral("WEIGHT_TOT"), QStringLiteral("Масса, кг"), centred, false}},
                            this);
    dbgDetReportView = new ReportGridModel(qryDetReport.model(),
                                           {{QStringLiteral("OPER_DATE"), QStringLiteral("Дата"), plain, true},
                                            {QStringLiteral("OPER_TIME"), QStringLiteral("Время"), plain, false},
                                            {QStringLiteral("QUANT"), QStringLiteral("Кол-во, шт."), centred, false},
                                            {QStringLiteral("WEIGHT_TOT"), QStringLiteral("Масса, кг"), centred, false},
                                            {QStringLiteral("IS_CANCEL"), QStringLiteral("Удален"), plain, false}},
                                           this);

    // Grid columns map one to one onto model columns, with widths in pixels. ExtendedSelection
    // lets several rows be chosen at once for delete and restore.
    const auto setUp = [](BandedGrid* grid, ReportGridModel* model, const QList<int>& widths) {
        grid->setModel(model);
        QList<BandedGrid::Column> columns;
        for (int c = 0; c < widths.size(); ++c)
            columns.append({c, model->headerData(c, Qt::Horizontal).toString(), widths.at(c)});
        grid->setLayout(columns, {});
        grid->bandHeader()->hide();
        grid->navigator()->hide();
        QTableView* view = grid->view();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->horizontalHeader()->setSectionsMovable(false);
    };
    setUp(dbgSumReport, dbgSumReportView, {55, 239, 64, 61});
    setUp(dbgDetReport, dbgDetReportView, {73, 61, 76, 76, 45});

    dbgSumReport->delegate()->setGroupedNumber(3, 3);
    dbgSumReport->fitter()->setCellsFitted(1, false); // a long name is cut and shown whole as a hint
    // The count sits under the name column in the summary and under the date column in the detail;
    // sums sit under quantity and weight.
    dbgSumReport->footer()->setCount(1, QStringLiteral("Всего: "));
    dbgSumReport->footer()->setSum(2, 0);
    dbgSumReport->footer()->setSum(3, 3);

    dbgDetReport->delegate()->setGroupedNumber(3, 3);
    dbgDetReport->footer()->setCount(0, QStringLiteral("Всего: "));
    dbgDetReport->footer()->setSum(2, 0);
    dbgDetReport->footer()->setSum(3, 3);

    // Only "Удален" sorts when its header is clicked; each click turns the order round.
    QHeaderView* header = dbgDetReport->view()->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    dbgDetReport->fitter()->setSortable(dbgDetReportView->columnOf(QStringLiteral("IS_CANCEL")), true);
    // Clicks on other columns are ignored. The first click on IS_CANCEL sorts ascending, and a
    // second click while it is ascending sorts descending; any other state goes back to ascending.
    // The indicator stays hidden until the first sort.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section != dbgDetReportView->columnOf(QStringLiteral("IS_CANCEL")))
            return;
        const Qt::SortOrder order =
            dbgDetReportView->sortColumn() == section && dbgDetReportView->sortOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        dbgDetReportView->sort(section, order);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
    });
}

void TfrmReport::setTemplateFolder(const QString& folder)
{
    m_templateFolder = folder;
    // The trailing slash lets templateFolder() + fileName form a path: "C:/rep" becomes "C:/rep/".
    // An empty folder stays empty, so templateFolder falls back to AppFolder.
    if (!m_templateFolder.isEmpty() && !m_templateFolder.endsWith(u'/'))
        m_templateFolder += u'/';
}

QString TfrmReport::templateFolder() const
{
    if (!m_templateFolder.isEmpty())
        return m_templateFolder;
    // With no paths in the context, the result is empty and loadTemplate passes the bare file name
    // to loadFromFile.
    return m_context.paths ? m_context.paths->AppFolder : QString();
}

Database& TfrmReport::database() const
{
    // Throwing here stops FormShow, the show handlers and the delete handlers before they open a
    // query or write anything.
    if (!m_context.acMain)
        throw AppError(QStringLiteral("Нет соединения с базой данных."));
    return *m_context.acMain;
}

void TfrmReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored.
    // Only a show from the program refills the lists and clears the filters, so restoring keeps
    // the user's choices.
    if (!event->spontaneous())
        FormShow();
}

void TfrmReport::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The same rule applies on hiding: only a hide from the program closes the queries.
    if (!event->spontaneous())
        FormClose();
}

// The window has no cancel button: Esc does not close it.
void TfrmReport::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmReport::FormShow()
{
    {
        // Signals are blocked while clearing, so the index change does not run
        // cbbProductsDPropertiesChange and query before the products are read.
        const QSignalBlocker codes(cbbProdCodeD);
        const QSignalBlocker names(cbbProdNameD);
        cbbProdCodeD->clear();
        cbbProdNameD->clear();
    }
    qryProducts.close();
    // If there is no connection, database() throws here, and both lists stay empty.
    qryProducts.open(database());

    struct NameItem
    {
        QString name;
        QString code;
    };
    QStringList codes;
    std::vector<NameItem> names;
    const SnapshotModel* products = qryProducts.model();
    for (int row = 0; row < products->rowCount(); ++row) {
        const QString code = products->value(row, QStringLiteral("PROD_CODE")).toString();
        codes.append(code);
        names.push_back({products->value(row, QStringLiteral("PROD_NAME")).toString(), code});
    }
    // The lists keep their items in alphabetical order; a leading blank sorts first.
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    // Codes compare by UTF-16 code units, so "10" comes before "9".
    std::stable_sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) { return a < b; });
    // stable_sort keeps products with equal names in the order the query returned them.
    std::stable_sort(names.begin(), names.end(), [&](const NameItem& a, const NameItem& b) {
        const bool aBlank = a.name.startsWith(u' ');
        const bool bBlank = b.name.startsWith(u' ');
        if (aBlank != bBlank)
            return aBlank;
        return collator.compare(a.name, b.name) < 0;
    });
    {
        const QSignalBlocker codesBlocker(cbbProdCodeD);
        const QSignalBlocker namesBlocker(cbbProdNameD);
        cbbProdCodeD->addItems(codes);
        for (const NameItem& item : names) {
            bool numeric = false;
            // The code is trimmed before parsing, so " 00123" stores 123. A code with letters
            // stores a null CodeNumberRole, which btnShowDClick treats as not a number.
            const qlonglong number = item.code.trimmed().toLongLong(&numeric);
            cbbProdNameD->addItem(item.name);
            const int index = cbbProdNameD->count() - 1;
            cbbProdNameD->setItemData(index, numeric ? QVariant(number) : QVariant(), CodeNumberRole);
            cbbProdNameD->setItemData(index, item.code, CodeTextRole);
        }
        // Every reset happens under blockers, so the window opens on the summary tab without
        // running a query. The dates and list texts are all that the enabling functions read.
        pagReports->setCurrentWidget(tabSummary);
        const QSignalBlocker b1(edtDateStartS);
        const QSignalBlocker b2(edtDateEndS);
        const QSignalBlocker b3(edtDateStartD);
        const QSignalBlocker b4(edtDateEndD);
        edtDateStartS->setEmpty();
        edtDateEndS->setEmpty();
        edtDateStartD->setEmpty();
        edtDateEndD->setEmpty();
        // Index -1 leaves both lists with no choice and empty text, which keeps the detail buttons
        // disabled.
        cbbProdCodeD->setCurrentIndex(-1);
        cbbProdNameD->setCurrentIndex(-1);
    }
    // With the dates empty both results are closed and the buttons disabled.
    qrySumReport.close();
    qryDetReport.close();
    applySummaryEnabling();
    applyDetailEnabling();
}

void TfrmReport::FormClose()
{
    qryProducts.close();
    qrySumReport.close();
    qryDetReport.close();
}

bool TfrmReport::periodReversed(const ReportDateEdit* start, const ReportDateEdit* end)
{
    // Callers check that both date texts are non-empty before calling. Equal dates form a valid
    // one-day period. Because the callers close their query first, a reversed period leaves the
    // grid empty after the warning.
    if (end->date() >= start->date())
        return false;
    MsgBox::show(MsgBox::Warning, ReversedPeriod, MsgBox::Ok, this);
    return true;
}

void TfrmReport::btnShowSClick()
{
    // Closing first means every early return leaves the grid empty, so delete, print and export,
    // which test isActive, do nothing.
    qrySumReport.close();
    if (edtDateStartS->dateText().isEmpty() || edtDateEndS->dateText().isEmpty())
        return;
    if (periodReversed(edtDateStartS, edtDateEndS))
        return;
    qrySumReport.setParam(QStringLiteral("DateS"), edtDateStartS->date());
    qrySumReport.setParam(QStringLiteral("DateE"), edtDateEndS->date());
    // The record filter edits the statement lines instead of binding a parameter; index 0 means
    // active records only.
    ReportStatements::setActiveOnly(qrySumReport.lines, rgpDeletedS->itemIndex() == 0, true);
    // Item index 0 becomes OPER_TYPE 1 and index 1 becomes 2.
    qrySumReport.setParam(QStringLiteral("OPER_TYPE"), rgpOperTypeS->itemIndex() + 1);
    qrySumReport.open(database());
}

void TfrmReport::applySummaryEnabling()
{
    btnShowS->setEnabled(!edtDateStartS->dateText().isEmpty() && !edtDateEndS->dateText().isEmpty());
    // Print and export follow Show. They can be enabled before a result exists, but their handlers
    // return while the query is not active.
    btnPrintS->setEnabled(btnShowS->isEnabled());
    btnExportS->setEnabled(btnShowS->isEnabled());
}

void TfrmReport::edtDateStartSPropertiesChange()
{
    applySummaryEnabling();
    btnShowSClick();
}

void TfrmReport::btnShowDClick()
{
    qryDetReport.close();
    if (edtDateStartD->dateText().isEmpty() || edtDateEndD->dateText().isEmpty())
        return;
    // Text in either list is enough, since cbbProductsDPropertiesChange leaves a choice in only
    // one of them.
    if (cbbProdCodeD->currentText().isEmpty() && cbbProdNameD->currentText().isEmpty())
        return;
    if (periodReversed(edtDateStartD, edtDateEndD))
        return;
    qryDetReport.setParam(QStringLiteral("DateS"), edtDateStartD->date());
    qryDetReport.setParam(QStringLiteral("DateE"), edtDateEndD->date());
    QString prod;
    // A chosen code is used as its text. Otherwise the code stored with the chosen name is used: "
    // 42" gives number 42, which goes through ZeroPad with width 6.
    if (!cbbProdCodeD->currentText().isEmpty()) {
        prod = cbbProdCodeD->currentText();
    } else {
        // The code restored to six digits; a stored code that is not a number is used as it is.
        const QVariant number = cbbProdNameD->currentData(CodeNumberRole);
        prod = number.isValid() ? ZeroPad(number.toLongLong(), 6) : cbbProdNameD->currentData(CodeTextRole).toString();
    }
    qryDetReport.setParam(QStringLiteral("Prod"), prod);
    // The detail statement gets the same record filter as the summary, with false as the last
    // argument.
    ReportStatements::setActiveOnly(qryDetReport.lines, rgpDeletedD->itemIndex() == 0, false);
    qryDetReport.setParam(QStringLiteral("OPER_TYPE"), rgpOperTypeD->itemIndex() + 1);
    qryDetReport.open(database());
}

void TfrmReport::applyDetailEnabling()
{
    btnShowD->setEnabled(!edtDateStartD->dateText().isEmpty() && !edtDateEndD->dateText().isEmpty()
                         && (!cbbProdCodeD->currentText().isEmpty() || !cbbProdNameD->currentText().isEmpty()));
    btnPrintD->setEnabled(btnShowD->isEnabled());
    btnExportD->setEnabled(btnShowD->isEnabled());
}

void TfrmReport::edtDateStartDPropertiesChange()
{
    applyDetailEnabling();
    btnShowDClick();
}

void TfrmReport::cbbProductsDPropertiesChange(QComboBox* changed)
{
    // Only one list keeps a choice. The other is cleared under a signal blocker so that clearing
    // it does not call back into this handler.
    QComboBox* other = changed == cbbProdCodeD ? cbbProdNameD : cbbProdCodeD;
    {
        const QSignalBlocker detached(other);
        other->setCurrentIndex(-1);
    }
    // This then recomputes the detail enabling and re-runs the query.
    edtDateStartDPropertiesChange();
}

bool TfrmReport::rowSelected(const BandedGrid* grid, const ReportGridModel* model, int snapshotRow) const
{
    // The detail grid can be sorted by IS_CANCEL, so the snapshot row is mapped to its view row
    // before the selection is checked. A row with no view row gives -1 and counts as unselected.
    const int row = model->rowOfSource(snapshotRow);
    return row >= 0 && grid->view()->selectionModel()->isRowSelected(row, QModelIndex());
}

// Deleting with no result shown has nothing to act on and does nothing.
void TfrmReport::btnDeleteSClick()
{
    if (!qrySumReport.isActive())
        return;
    const SnapshotModel* rows = qrySumReport.model();
    // The loop runs over snapshot rows and runs sumUpd once for each selected product. It uses the
    // period and operation the shown result was opened with, taken from the query's parameters.
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (!rowSelected(dbgSumReport, dbgSumReportView, row))
            continue;
        database().exec(ReportStatements::sumUpd(),
                        {{QStringLiteral("DateS"), qrySumReport.param(QStringLiteral("DateS"))},
                         {QStringLiteral("DateE"), qrySumReport.param(QStringLiteral("DateE"))},
                         {QStringLiteral("PROD_CODE"), rows->value(row, QStringLiteral("PROD_CODE")).toString()},
                         {QStringLiteral("OPER_TYPE"), qrySumReport.param(QStringLiteral("OPER_TYPE"))}});
    }
    // Re-running the query reloads the grid with the updated records.
    btnShowSClick();
}

void TfrmReport::btnDeleteDClick(QPushButton* pressed)
{
    if (!qryDetReport.isActive())
        return;
    // Delete writes 1 and restore writes 0, once per selected LOG_ID.
    const int isCancel = pressed == btnDeleteD ? 1 : 0;
    const SnapshotModel* rows = qryDetReport.model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (!rowSelected(dbgDetReport, dbgDetReportView, row))
            continue;
        database().exec(ReportStatements::detUpd(),
                        {{QStringLiteral("IS_CANCEL"), isCancel},
                         {QStringLiteral("LOG_ID"), rows->value(row, QStringLiteral("LOG_ID")).toLongLong()}});
    }
    btnShowDClick();
}

void TfrmReport::btnQuitSClick()
{
    close();
}

void TfrmReport::btnPrintSClick()
{
    // An empty or closed result prints nothing and shows no message.
    if (!qrySumReport.isActive() || qrySumReport.rowCount() == 0)
        return;
    loadTemplate(QStringLiteral("SumReport.fr3"));
    // The summary has no date fields. The detail print passes OPER_DATE so its text prints as a
    // date.
    SnapshotDataset dataset(qrySumReport.model());
    // The binding is declared after the dataset, so it is destroyed first and unbinds before the
    // dataset goes away; prepare in showReport runs while both exist.
    DatasetBinding binding(repReport, &dataset);
    // Template variables are expressions, so each text is wrapped by ReportExpression::quoted to
    // print as literal text.
    repReport.setVariable(QStringLiteral("DateS"),
                          ReportExpression::quoted(shortDate(qrySumReport.param(QStringLiteral("DateS")))));
    repReport.setVariable(QStringLiteral("DateE"),
                          ReportExpression::quoted(shortDate(qrySumReport.param(QStringLiteral("DateE")))));
    repReport.setVariable(QStringLiteral("Operation"), ReportExpression::quoted(radioCaption(rgpOperTypeS)));
    repReport.setVariable(QStringLiteral("RecType"), ReportExpression::quoted(radioCaption(rgpDeletedS)));
    showReport(proposedFileName(true));
}

void TfrmReport::btnPrintDClick()
{
    if (!qryDetReport.isActive() || qryDetReport.rowCount() == 0)
        return;
    loadTemplate(QStringLiteral("DetReport.fr3"));
    SnapshotDataset dataset(qryDetReport.model(), {QStringLiteral("OPER_DATE")});
    DatasetBinding binding(repReport, &dataset);
    repReport.setVariable(QStringLiteral("DateS"),
                          ReportExpression::quoted(shortDate(qryDetReport.param(QStringLiteral("DateS")))));
    repReport.setVariable(QStringLiteral("DateE"),
                          ReportExpression::quoted(shortDate(qryDetReport.param(QStringLiteral("DateE")))));
    repReport.setVariable(QStringLiteral("Operation"), ReportExpression::quoted(radioCaption(rgpOperTypeD)));
    repReport.setVariable(QStringLiteral("RecType"), ReportExpression::quoted(radioCaption(rgpDeletedD)));
    // This is the code the query ran with, already padded when it came from the name list.
    const QString prod = qryDetReport.param(QStringLiteral("Prod")).toString();
    repReport.setVariable(QStringLiteral("ProdCode"), ReportExpression::quoted(prod));
    QString name;
    // With a name chosen, its own text is used. Otherwise the name is found by exact code match in
    // the product list, and with no match it stays empty.
    if (!cbbProdNameD->currentText().isEmpty()) {
        name = cbbProdNameD->currentText().trimmed();
    } else {
        const SnapshotModel* products = qryProducts.model();
        for (int row = 0; row < products->rowCount(); ++row) {
            if (products->value(row, QStringLiteral("PROD_CODE")).toString() == prod) {
                name = products->value(row, QStringLiteral("PROD_NAME")).toString().trimmed();
                break;
            }
        }
    }
    repReport.setVariable(QStringLiteral("ProdName"), ReportExpression::quoted(name));
    showReport(proposedFileName(false));
}

// A print without its template shows no empty preview: the error names the file looked for.
void TfrmReport::loadTemplate(const QString& fileName)
{
    // The path is formed by plain concatenation, so the folder must end with a slash, as
    // setTemplateFolder ensures.
    const QString path = templateFolder() + fileName;
    if (!repReport.loadFromFile(path))
        throw ReportError(QStringLiteral("Не найден шаблон отчета «%1».").arg(QDir::toNativeSeparators(path)));
}

void TfrmReport::showReport(const QString& fileName)
{
    const PreparedReport report = repReport.prepare();
    if (m_presenter)
        m_presenter(report, fileName);
}

QString TfrmReport::proposedFileName(bool summary) const
{
    const ReportQuery& query = summary ? qrySumReport : qryDetReport;
    // The period uses the fixed dd.MM.yyyy form whatever the system locale, for example
    // "01.01.2005-31.01.2005".
    const QString period = QStringLiteral("%1-%2").arg(
        query.param(QStringLiteral("DateS")).toDate().toString(QStringLiteral("dd.MM.yyyy")),
        query.param(QStringLiteral("DateE")).toDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (summary)
        return QStringLiteral("Суммарный отчет, %1, %2").arg(radioCaption(rgpOperTypeS), period);
    return QStringLiteral("Отчет по товару %1, %2, %3")
        .arg(query.param(QStringLiteral("Prod")).toString(), radioCaption(rgpOperTypeD), period);
}

void TfrmReport::btnExportSClick()
{
    if (!qrySumReport.isActive())
        return;
    const QList<ExportSources::FieldColumn> columns = ExportSources::summaryColumns();
    // The table is read from the grid's model, with columns found by field name through columnOf.
    Export::Table table = ExportSources::fromModel(
        *dbgSumReportView,
        [this](const QString& field) { return dbgSumReportView->columnOf(field); },
        columns,
        QStringLiteral("Суммарный отчет"));
    // Totals are added after the rows are copied, so they come from the same rows.
    ExportSources::addTotals(table, columns);
    ExportDialog::save(this, table, proposedFileName(true));
}

void TfrmReport::btnExportDClick()
{
    if (!qryDetReport.isActive())
        return;
    const QList<ExportSources::FieldColumn> columns = ExportSources::detailColumns();
    // The table title carries the product code the query ran with.
    Export::Table table = ExportSources::fromModel(
        *dbgDetReportView,
        [this](const QString& field) { return dbgDetReportView->columnOf(field); },
        columns,
        QStringLiteral("Товар %1").arg(qryDetReport.param(QStringLiteral("Prod")).toString()));
    ExportSources::addTotals(table, columns);
    ExportDialog::save(this, table, proposedFileName(false));
}
