/*
 * Builds and runs the catalogue main window: a menu bar, a banded grid showing the product
 * snapshot through a ProductOrderModel, and a bottom panel for search, sorting, the operation type
 * and the main commands. The constructor creates the database, snapshot and frame exchange and
 * publishes them, with its current-row accessors, in the shared AppContext. It then runs the
 * start-up steps that open the data and load the list. Commands run through runGuarded so their
 * errors reach the error hook. Other windows are reached through the AppForms given to setForms,
 * and rows pass between methods as snapshot rows, mapped to shown rows only at the grid.
 */
#include "catalogue/fMain.h"

#include "about/fAbout.h"
#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/DatabaseSettings.h"
#include "app/IniFile.h"
#include "app/MsgBox.h"
#include "app/fParams.h"
#include "catalogue/CatalogueText.h"
#include "catalogue/ProductOrderModel.h"
#include "catalogue/fProducts.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "export/ExportDialog.h"
#include "export/ExportSources.h"
#include "reports/fReport.h"
#include "scale/FrameExchange.h"
#include "scale/fConnection.h"
#include "weighing/fProcess.h"
#include "weighing/fUnitW.h"
#include "widgets/BandedGrid.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/ColumnFitter.h"
#include "widgets/CommandButton.h"
#include "widgets/GridFooter.h"
#include "widgets/KeyPreview.h"
#include "widgets/RadioGroup.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The windows of a main window that was given none.
const AppForms noForms;

} // namespace

TfrmMain::TfrmMain(AppContext& context, const StartOptions& options, QWidget* parent)
    : QMainWindow(parent), m_context(context), m_options(options), m_forms(&noForms)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Номенклатура товара"));
    resize(636, 430);
    setMinimumSize(595, 397);
    // The window is laid out for an 8-point sans-serif font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    acMain = std::make_unique<Database>();
    qryProducts = new SnapshotModel(this);
    exchange = new FrameExchange(this);
    // A failed write to the exchange log is shown to the operator as an error box.
    connect(exchange, &FrameExchange::logWriteFailed, this, [](const QString& message) { MsgBox::error(message); });

    // The controls must exist before FormCreate, since ApplyParams and setCurrentRow there use the
    // menu items and the grid.
    createControls();

    // Other windows read these through the context; the pointers are owned by this window.
    m_context.acMain = acMain.get();
    m_context.operatorSettings = &settings;
    m_context.exchange = exchange;
    m_context.models = &models;
    m_context.paths = &paths;
    m_context.qryProducts = qryProducts;
    // Rows passed through the context are snapshot rows, not shown rows.
    m_context.currentProductRow = [this] { return currentRow(); };
    m_context.setCurrentProductRow = [this](int row) { setCurrentRow(row); };

    // Start-up errors are caught inside FormCreate, so the constructor returns a window even when
    // opening the data failed.
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The context is cleared only while it still holds this window's database, so a context
    // already pointed elsewhere is left as it is.
    if (m_context.acMain == acMain.get()) {
        m_context.acMain = nullptr;
        m_context.SettingsFile = nullptr;
        m_context.operatorSettings = nullptr;
        m_context.exchange = nullptr;
        m_context.models = nullptr;
        m_context.paths = nullptr;
        m_context.qryProducts = nullptr;
        m_context.currentProductRow = nullptr;
        m_context.setCurrentProductRow = nullptr;
    }
}

// Errors of a command bound to a control or a key go to the error hook, so a failing command
// never leaves the event loop and the window stays usable.
template<typename Handler>
void TfrmMain::bind(QObject* sender, Handler handler)
{
    // handler is a member function pointer taking no arguments; commands that need an argument are
    // connected with their own lambdas instead.
    const auto run = [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
    // A sender that is neither an action nor a button gets no connection.
    if (auto* action = qobject_cast<QAction*>(sender))
        connect(action, &QAction::triggered, this, run);
    else if (auto* button = qobject_cast<QAbstractButton*>(sender))
        connect(button, &QAbstractButton::clicked, this, run);
}

void TfrmMain::createControls()
{
    createMenus();

    // The grid with its bands, footer count and navigator.
    dsProducts = new ProductOrderModel(
        CatalogueText::gridFields(), QStringLiteral("PROD_CODE"), QStringLiteral("PROD_NAME"), this);
    // The snapshot is attached before the grid gets the model, so the grid sees the columns from
    // the start.
    dsProducts->setSnapshot(qryProducts);
    dbgProducts = new BandedGrid(this);
    dbgProducts->setObjectName(QStringLiteral("dbgProducts"));
    dbgProductsBView = dbgProducts->view();
    dbgProductsBView->setObjectName(QStringLiteral("dbgProductsBView"));
    dbgProducts->setModel(dsProducts);
    // Each entry gives the shown column, caption and width; each band's width is the sum of its
    // columns' widths, e.g. 57 + 276 + 70 = 403 for columns 0–2.
    dbgProducts->setLayout({{0, QStringLiteral("Код (PLU)"), 57},
                            {1, QStringLiteral("Наименование"), 276},
                            {2, QStringLiteral("Масса шт., г"), 70},
                            {3, QStringLiteral("тары, кг"), 52},
                            {4, QStringLiteral("Нижний, шт."), 70},
                            {5, QStringLiteral("Верхний, шт."), 68}},
                           {{QStringLiteral("Товар"), {0, 1, 2}, 403},
                            {QStringLiteral("Масса"), {3}, 52},
                            {QStringLiteral("Уровень компаратора"), {4, 5}, 138}});
    // The column captions are a point smaller than the window's font so that each fits its narrow
    // column whole; the bands above them keep the window's font.
    QFont captionFont = dbgProductsBView->horizontalHeader()->font();
    captionFont.setPointSize(7);
    dbgProductsBView->horizontalHeader()->setFont(captionFont);
    ColumnDelegate* formats = dbgProducts->delegate();
    formats->setAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // Column 3, the tare, is shown with digit grouping and three decimals.
    formats->setGroupedNumber(3, 3); // "#,##0.000"
    formats->setAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    formats->setAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    dbgProducts->footer()->setCount(0);
    dbgProducts->fitter()->setCellsFitted(1, false); // a long name is cut and shown whole as a hint
    dbgProductsBView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup's captions and enabled states are refreshed before it opens; the menu opens even
    // if that refresh throws.
    connect(dbgProductsBView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        runGuarded([this] { pupProductsPopup(); });
        pupProducts->popup(dbgProductsBView->viewport()->mapToGlobal(pos));
    });
    // A double click on a row starts weighing outside test mode, as F5 does.
    connect(dbgProducts, &BandedGrid::cellDoubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            runGuarded([this] { btnLoadClick(false); });
    });

    pupProducts = new QMenu(this);
    pupProducts->setObjectName(QStringLiteral("pupProducts"));
    pmpAddProduct = pupProducts->addAction(QStringLiteral("Добавить"));
    pmpAddProduct->setObjectName(QStringLiteral("pmpAddProduct"));
    pmpEditProduct = pupProducts->addAction(QStringLiteral("Редактировать"));
    pmpEditProduct->setObjectName(QStringLiteral("pmpEditProduct"));
    pmpDelProduct = pupProducts->addAction(QStringLiteral("Удалить"));
    pmpDelProduct->setObjectName(QStringLiteral("pmpDelProduct"));
    pupProducts->addSeparator();
    pmpGetUnitW = pupProducts->addAction(QStringLiteral("Получить массу штуки"));
    pmpGetUnitW->setObjectName(QStringLiteral("pmpGetUnitW"));
    // The popup items run the same handlers as the matching menu items.
    bind(pmpAddProduct, &TfrmMain::mpGoodAddClick);
    bind(pmpEditProduct, &TfrmMain::mpGoodEditClick);
    bind(pmpDelProduct, &TfrmMain::mpGoodDelClick);
    bind(pmpGetUnitW, &TfrmMain::mpGetUnitWClick);

    createBottomPanel();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dbgProducts, 1);
    layout->addWidget(pnlBottom);
    setCentralWidget(central);

    // The key preview hands the window's key presses to FormKeyDown, guarded like the commands.
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* key) { runGuarded([this, key] { FormKeyDown(key); }); });
    // The filter tracks focus on both search fields for SearchFocused and drops refused characters
    // in the code field.
    edtFindCode->installEventFilter(this);
    edtFindName->installEventFilter(this);
}

void TfrmMain::createMenus()
{
    mbMain = new QMenuBar(this);
    mbMain->setObjectName(QStringLiteral("mbMain"));
    // A non-native bar stays inside the window, so the corner button can sit on it.
    mbMain->setNativeMenuBar(false);
    setMenuBar(mbMain);

    auto item = [](QAction* action, const char* name) {
        action->setObjectName(QLatin1String(name));
        // Each item's hint repeats its caption.
        action->setToolTip(action->text());
        action->setStatusTip(action->text());
        return action;
    };

    mpGood = mbMain->addMenu(QStringLiteral("Товар"));
    mpGood->setToolTipsVisible(true);
    mpGoodAdd = item(mpGood->addAction(QStringLiteral("Добавить (Ins)")), "mpGoodAdd");
    mpGoodEdit = item(mpGood->addAction(QStringLiteral("Изменить (F4)")), "mpGoodEdit");
    mpGoodDel = item(mpGood->addAction(QStringLiteral("Удалить (Del)")), "mpGoodDel");
    mpGood->addSeparator();
    mpGetUnitW = item(mpGood->addAction(QStringLiteral("Получить массу штуки (F6)")), "mpGetUnitW");
    mpGood->addSeparator();
    mpGoodExport = item(mpGood->addAction(QStringLiteral("Экспорт")), "mpGoodExport");

    mpWeights = mbMain->addMenu(QStringLiteral("Весы"));
    mpWeights->setToolTipsVisible(true);
    mpWeightsWeight = item(mpWeights->addAction(QStringLiteral("Работа с весами (F5)")), "mpWeightsWeight");
    mpWeightsTest = item(mpWeights->addAction(QStringLiteral("Тестовое взвешивание (Shift + F5)")), "mpWeightsTest");

    mpReports = item(mbMain->addAction(QStringLiteral("Отчеты")), "mpReports");

    mpSetup = mbMain->addMenu(QStringLiteral("Настройки"));
    mpSetup->setToolTipsVisible(true);
    mpSetupConnection = item(mpSetup->addAction(QStringLiteral("Подключение")), "mpSetupConnection");
    mpSetupParameters = item(mpSetup->addAction(QStringLiteral("Параметры")), "mpSetupParameters");

    // "О программе" stands at the right end of the bar.
    btnAbout = item(new QAction(QStringLiteral("О программе"), this), "btnAbout");
    auto* aboutButton = new QToolButton(mbMain);
    aboutButton->setObjectName(QStringLiteral("btnAboutButton"));
    aboutButton->setDefaultAction(btnAbout);
    aboutButton->setAutoRaise(true);
    // Taking no focus, the button leaves keyboard focus where it was when clicked.
    aboutButton->setFocusPolicy(Qt::NoFocus);
    mbMain->setCornerWidget(aboutButton, Qt::TopRightCorner);

    bind(mpGoodAdd, &TfrmMain::mpGoodAddClick);
    bind(mpGoodEdit, &TfrmMain::mpGoodEditClick);
    bind(mpGoodDel, &TfrmMain::mpGoodDelClick);
    bind(mpGetUnitW, &TfrmMain::mpGetUnitWClick);
    bind(mpGoodExport, &TfrmMain::mpGoodExportClick);
    // btnLoadClick takes the test-mode flag, so these two are connected directly instead of
    // through bind.
    connect(mpWeightsWeight, &QAction::triggered, this, [this] { runGuarded([this] { btnLoadClick(false); }); });
    connect(mpWeightsTest, &QAction::triggered, this, [this] { runGuarded([this] { btnLoadClick(true); }); });
    bind(mpReports, &TfrmMain::btnReportsClick);
    bind(mpSetupConnection, &TfrmMain::mpSetupConnectionClick);
    bind(mpSetupParameters, &TfrmMain::mpSetupParametersClick);
    bind(btnAbout, &TfrmMain::btnAboutClick);
}

void TfrmMain::createBottomPanel()
{
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setMinimumHeight(100);

    lblFindCode = new QLabel(QStringLiteral("Код товара (F7)"), pnlBottom);
    edtFindCode = new QLineEdit(pnlBottom);
    edtFindCode->setObjectName(QStringLiteral("edtFindCode"));
    lblFindCode->setBuddy(edtFindCode);
    lblFindName = new QLabel(QStringLiteral("Наименование (F8)"), pnlBottom);
    edtFindName = new QLineEdit(pnlBottom);
    edtFindName->setObjectName(QStringLiteral("edtFindName"));
    lblFindName->setBuddy(edtFindName);
    // Each change in a search field searches again at once.
    connect(
        edtFindCode, &QLineEdit::textChanged, this, [this] { runGuarded([this] { edtFindCodePropertiesChange(); }); });
    connect(
        edtFindName, &QLineEdit::textChanged, this, [this] { runGuarded([this] { edtFindNamePropertiesChange(); }); });

    auto sortButton = [this](QToolButton*& button, const char* name, Qt::ArrowType arrow, const QString& hint) {
        button = new QToolButton(pnlBottom);
        button->setObjectName(QLatin1String(name));
        button->setArrowType(arrow);
        button->setCheckable(true);
        button->setToolTip(hint);
        // Sort buttons take no focus, so clicking one does not pull focus from the grid or a
        // search field.
        button->setFocusPolicy(Qt::NoFocus);
        QToolButton* self = button;
        // The pressed button is passed along so sortButtonClicked can raise the others.
        connect(button, &QToolButton::clicked, this, [this, self] { sortButtonClicked(self); });
    };
    sortButton(btnCodeUp, "btnCodeUp", Qt::UpArrow, QStringLiteral("Сортировка по коду товара по возрастанию"));
    sortButton(btnCodeDown, "btnCodeDown", Qt::DownArrow, QStringLiteral("Сортировка по коду товара по убыванию"));
    sortButton(btnNameUp, "btnNameUp", Qt::UpArrow, QStringLiteral("Сортировка по наименованию товара по возрастанию"));
    sortButton(
        btnNameDown, "btnNameDown", Qt::DownArrow, QStringLiteral("Сортировка по наименованию товара по убыванию"));

    btnClear = makeButton(QStringLiteral("Сбросить (Esc)"), QStringLiteral("btnClear"), pnlBottom);
    bind(btnClear, &TfrmMain::btnClearClick);

    rgpOperType =
        new RadioGroup(QStringLiteral("Операция"), {QStringLiteral("Приход"), QStringLiteral("Расход")}, pnlBottom);
    rgpOperType->setObjectName(QStringLiteral("rgpOperType"));
    // The second option is preselected; operType turns it into 2.
    rgpOperType->setItemIndex(1);

    auto command = [this](QPushButton*& button, const char* name, const QString& caption) {
        button = makeButton(caption, QLatin1String(name), pnlBottom);
        button->setMinimumWidth(150);
    };
    command(btnLoad, "btnLoad", QStringLiteral("Работа с весами (F5)"));
    command(btnReports, "btnReports", QStringLiteral("Отчеты (F9)"));
    command(btnQuit, "btnQuit", QStringLiteral("Выход (F10)"));
    connect(btnLoad, &QPushButton::clicked, this, [this] { runGuarded([this] { btnLoadClick(false); }); });
    bind(btnReports, &TfrmMain::btnReportsClick);
    bind(btnQuit, &TfrmMain::btnQuitClick);

    auto* grid = new QGridLayout(pnlBottom);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    grid->addWidget(lblFindCode, 0, 0);
    grid->addWidget(edtFindCode, 0, 1);
    grid->addWidget(btnCodeUp, 0, 2);
    grid->addWidget(btnCodeDown, 0, 3);
    grid->addWidget(lblFindName, 1, 0);
    grid->addWidget(edtFindName, 1, 1);
    grid->addWidget(btnNameUp, 1, 2);
    grid->addWidget(btnNameDown, 1, 3);
    grid->addWidget(btnClear, 2, 0, 1, 2, Qt::AlignLeft);
    // The operation group spans the first two rows in column 5, between the search block and the
    // command buttons.
    grid->addWidget(rgpOperType, 0, 5, 2, 1);
    grid->addWidget(btnLoad, 0, 7);
    grid->addWidget(btnReports, 1, 7);
    grid->addWidget(btnQuit, 2, 7);
    grid->setColumnMinimumWidth(4, 12);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(6, 1); // the three buttons keep their distance to the right edge
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window is centred on its screen on the first show only; later shows keep wherever it was
    // moved.
    if (!m_centred && screen()) {
        m_centred = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TfrmMain::FormCreate()
{
    // The error hook lives in the application object (ScalesApplication::notify) and so is in
    // place before this step; a failing step here is sent to it explicitly and ends the step.
    runGuarded([this] { formCreateSteps(); });
}

void TfrmMain::formCreateSteps()
{
    models = ModelTable::standard();

    // An open database is closed first, so the connection string set below is used when it opens
    // again.
    if (acMain->isOpen())
        acMain->close();

    // All file locations used below come from the executable's path.
    paths = StartupPaths::fromExecutable(m_options.executablePath);

    SettingsFile = std::make_unique<IniFile>(paths.SettingsFileName);
    // From here on other windows can reach the settings file through the context.
    m_context.SettingsFile = SettingsFile.get();

    acMain->setConnectionString(DatabaseSettings::read(*SettingsFile).connectionString(paths.DataFolder));
    // ApplyParams reads the operator settings from this file, so it must come after the file
    // object is made.
    ApplyParams();

    // Whether the exchange is logged depends on the start arguments.
    exchange->setExchangeLog(exchangeLogSwitch(m_options.arguments), paths.LogPrefix);

    // If open throws, runGuarded reports it and the remaining steps do not run.
    acMain->open();

    // A table whose fields do not serve is opened for reading only: the operator is told which
    // field is wrong, and the start-up goes on as on data that cannot be written.
    const QString unfit = acMain->unfitTablesMessage();
    if (!unfit.isEmpty())
        AppExceptionHook(unfit);
    if (!acMain->filesWritable())
        MsgBox::showMessage(CatalogueText::noWriteAccessMessage());

    // On a catalogue that cannot be written the row cannot be created either; the operator has
    // just been told so, and the catalogue is still shown.
    const QString products = QStringLiteral("Products.DBF");
    if (acMain->isWritable(products)) {
        // The off-catalogue row is added only when this query finds none and the table can be
        // written; the insert is given the PROD_NAME field width.
        QSqlQuery qryTest = acMain->exec(CatalogueText::qryTestSql());
        const bool found = qryTest.next();
        qryTest.finish();
        if (!found)
            acMain->exec(CatalogueText::insertOffCatalogueSql(acMain->fieldWidth(products, "PROD_NAME")));
    }

    // SearchFocused starts false; the event filter keeps it current from here on.
    SearchFocused = false;
    QSqlQuery query;
    try {
        query = acMain->exec(CatalogueText::qryProductsSql());
    } catch (const AppError& e) {
        // The failure is swallowed only when its text is part of the unfit-tables message already
        // reported; any other error goes on to runGuarded.
        if (unfit.isEmpty() || !unfit.contains(e.message()))
            throw;
        return; // a catalogue without its fields: the operator has been told, the list stays empty
    }
    qryProducts->load(query);
    // The first row becomes current; an empty list gets no current row.
    setCurrentRow(qryProducts->rowCount() > 0 ? 0 : -1);
}

void TfrmMain::ApplyParams()
{
    if (SettingsFile)
        settings = OperatorSettings::read(*SettingsFile);
    // The three product items follow one flag and the piece-mass item another.
    mpGoodAdd->setEnabled(settings.EditProductAllowed);
    mpGoodEdit->setEnabled(settings.EditProductAllowed);
    mpGoodDel->setEnabled(settings.EditProductAllowed);
    mpGetUnitW->setEnabled(settings.EditWeightAllowed);
    // The popup items copy the menu items' states; pupProductsPopup narrows edit and delete
    // further by whether rows exist.
    pmpAddProduct->setEnabled(mpGoodAdd->isEnabled());
    pmpEditProduct->setEnabled(mpGoodAdd->isEnabled());
    pmpDelProduct->setEnabled(mpGoodAdd->isEnabled());
    pmpGetUnitW->setEnabled(mpGetUnitW->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// The current row

int TfrmMain::currentRow() const
{
    // Returns a snapshot row: the grid's shown row mapped back through the proxy, or -1 with an
    // empty list or no current cell.
    if (qryProducts->rowCount() == 0)
        return -1;
    const QModelIndex current = dbgProductsBView->currentIndex();
    return current.isValid() ? dsProducts->sourceRow(current.row()) : -1;
}

void TfrmMain::setCurrentRow(int row)
{
    QItemSelectionModel* selection = dbgProductsBView->selectionModel();
    // row is a snapshot row; shownRow gives where it sits in the current order.
    const int shown = dsProducts->shownRow(row);
    if (row < 0 || row >= qryProducts->rowCount() || shown < 0) {
        selection->clearCurrentIndex();
        selection->clearSelection();
        return;
    }
    // The current column is kept when moving to another row.
    const int column = dbgProductsBView->currentIndex().isValid() ? dbgProductsBView->currentIndex().column() : 0;
    const QModelIndex index = dsProducts->index(shown, column);
    // Selects the whole row, makes it current, then scrolls it into view.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dbgProductsBView->scrollTo(index);
}

int TfrmMain::operType() const
{
    // 1 for the first option, 2 for the second.
    return rgpOperType->itemIndex() + 1;
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMain::mpGoodAddClick()
{
    if (m_forms->frmProducts)
        m_forms->frmProducts->EditProduct(true);
}

void TfrmMain::mpGoodEditClick()
{
    // Editing needs a row; adding does not.
    if (qryProducts->rowCount() == 0)
        return;
    if (m_forms->frmProducts)
        m_forms->frmProducts->EditProduct(false);
}

void TfrmMain::mpGoodDelClick()
{
    const int row = currentRow();
    if (qryProducts->rowCount() == 0 || row < 0)
        return;
    const QString name = qryProducts->value(row, QStringLiteral("PROD_NAME")).toString();
    // Nothing is deleted unless the operator confirms.
    if (MsgBox::show(MsgBox::Confirmation, CatalogueText::deleteQuestion(name), MsgBox::Ok | MsgBox::Cancel)
        != MsgBox::Ok)
        return;
    const QVariant id = qryProducts->value(row, QStringLiteral("PROD_ID"));
    // The row is deleted by PROD_ID; if the statement throws, the list keeps the row.
    acMain->exec(CatalogueText::comDelProdSql(), {{QStringLiteral("PROD_ID"), id.toLongLong()}});
    // Only once the table has lost the row does the list lose it too.
    qryProducts->removeSnapshotRow(row);
}

void TfrmMain::setForms(const AppForms& forms)
{
    // Only the address is kept, so the forms must outlive this window.
    m_forms = &forms;
    // The editor's "Получить массу штуки (F6)" asks the same piece-mass dialog.
    if (m_forms->frmProducts)
        m_forms->frmProducts->setPieceMassDialog(m_forms->frmUnitW);
    // The lambdas read m_forms when called, so a later setForms takes effect without rebinding.
    StartWeighing = [this](bool TestMode, int OperType) {
        if (m_forms->frmProcess)
            m_forms->frmProcess->StartWeighing(TestMode, OperType);
    };
    AcquirePieceMass = [this](AcquiredPieceMass& result) {
        return m_forms->frmUnitW && m_forms->frmUnitW->AcquirePieceMass(result);
    };
}

void TfrmMain::btnLoadClick(bool TestMode)
{
    // Before setForms this command does nothing.
    if (StartWeighing)
        StartWeighing(TestMode, operType());
}

void TfrmMain::mpGetUnitWClick()
{
    if (qryProducts->rowCount() == 0 || !AcquirePieceMass)
        return;
    AcquiredPieceMass result;
    // The piece mass is asked for before the current row is read; when the dialog gives no result,
    // nothing is written.
    if (!AcquirePieceMass(result))
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    // The table is updated first; if that throws, the list keeps its old values.
    acMain->exec(CatalogueText::comUpdProdUnitWSql(),
                 {{QStringLiteral("PROD_UW_R"), result.ForScale},
                  {QStringLiteral("PROD_UW_S"), result.Shown},
                  {QStringLiteral("PROD_UWACC"), result.Accuracy},
                  {QStringLiteral("PROD_ID"), qryProducts->value(row, QStringLiteral("PROD_ID")).toLongLong()}});
    // The table holds the values now; the list's own copy of the row follows without a re-read.
    qryProducts->setValue(row, QStringLiteral("PROD_UW_R"), result.ForScale);
    qryProducts->setValue(row, QStringLiteral("PROD_UW_S"), result.Shown);
    qryProducts->setValue(row, QStringLiteral("PROD_UWACC"), result.Accuracy);
}

void TfrmMain::btnReportsClick()
{
    if (auto* window = m_forms->frmReport)
        window->exec();
}

void TfrmMain::btnQuitClick()
{
    close();
}

void TfrmMain::mpGoodExportClick()
{
    // The export reads through dsProducts, so rows come out in the shown order and fields are
    // found by shown column.
    const Export::Table table = ExportSources::fromModel(
        *dsProducts,
        [this](const QString& field) { return dsProducts->columnOf(field); },
        ExportSources::catalogueColumns(),
        QStringLiteral("Номенклатура товара"));
    ExportDialog::save(this, table, QStringLiteral("Номенклатура товара"));
}

void TfrmMain::mpSetupConnectionClick()
{
    if (auto* window = m_forms->frmConnection)
        window->exec();
}

void TfrmMain::btnAboutClick()
{
    if (auto* window = m_forms->frmAbout)
        window->exec();
}

void TfrmMain::mpSetupParametersClick()
{
    TfrmParams* dialog = m_forms->frmParams;
    if (!dialog || !SettingsFile)
        return;
    const std::optional<OperatorSettings> chosen = dialog->edit(settings);
    // Without a chosen value, nothing is written or reapplied.
    if (!chosen)
        return;
    // The flags in memory are read back from the file, so they are always the file's.
    chosen->write(*SettingsFile);
    // ApplyParams re-reads the settings from the file and resets the menu and popup states.
    ApplyParams();
}

// ---------------------------------------------------------------------------------------------
// Search, sorting, clearing

void TfrmMain::edtFindCodePropertiesChange()
{
    {
        // Blocking the other field's signals keeps its clear from running its own search and
        // clearing this field in turn.
        const QSignalBlocker detached(edtFindName);
        edtFindName->clear();
    }
    const QString text = edtFindCode->text();
    // Emptying the field only clears the other one; the current row stays where it was.
    if (text.isEmpty())
        return;
    // The match is a snapshot row in code order, whatever the shown order; setCurrentRow maps it.
    const int row = dsProducts->findCode(text);
    if (row < 0) {
        // The warning appears on every change that leaves no match.
        MsgBox::warning(CatalogueText::codeNotFoundMessage());
        return;
    }
    setCurrentRow(row);
}

void TfrmMain::edtFindNamePropertiesChange()
{
    {
        const QSignalBlocker detached(edtFindCode);
        edtFindCode->clear();
    }
    const QString text = edtFindName->text();
    if (text.isEmpty())
        return;
    const int row = dsProducts->findName(text);
    if (row < 0) {
        MsgBox::warning(CatalogueText::nameNotFoundMessage());
        return;
    }
    setCurrentRow(row);
}

// At most one sort button is down: pressing one raises the others; pressing the one that is
// down raises it, so all four may be up.
void TfrmMain::sortButtonClicked(QToolButton* button)
{
    // By the time clicked arrives, the checkable button has already toggled.
    if (button->isChecked()) {
        for (QToolButton* other : {btnCodeUp, btnCodeDown, btnNameUp, btnNameDown}) {
            if (other != button)
                other->setChecked(false);
        }
    }
    // Whichever button was pressed, the order is recomputed from all four states.
    runGuarded([this] { btnCodeUpClick(); });
}

void TfrmMain::btnCodeUpClick()
{
    ProductOrderModel::Order order = ProductOrderModel::ListOrder;
    // The first checked button in this order decides; none checked gives the list's own order.
    if (btnCodeUp->isChecked())
        order = ProductOrderModel::CodeAscending;
    else if (btnCodeDown->isChecked())
        order = ProductOrderModel::CodeDescending;
    else if (btnNameUp->isChecked())
        order = ProductOrderModel::NameAscending;
    else if (btnNameDown->isChecked())
        order = ProductOrderModel::NameDescending;
    dsProducts->setOrder(order);
    // The reorder keeps the current row, which may now be far off; scrolling brings it back into
    // view.
    if (dbgProductsBView->currentIndex().isValid())
        dbgProductsBView->scrollTo(dbgProductsBView->currentIndex());
}

void TfrmMain::btnClearClick()
{
    // Clearing the fields runs their search handlers, which stop at once on empty text.
    edtFindCode->clear();
    edtFindName->clear();
    // setChecked emits no clicked signal, so the order is applied directly below.
    for (QToolButton* button : {btnCodeUp, btnCodeDown, btnNameUp, btnNameDown})
        button->setChecked(false);
    btnCodeUpClick();
    // Snapshot row 0 becomes current, which in list order is the first shown row.
    if (qryProducts->rowCount() > 0)
        setCurrentRow(0);
}

// ---------------------------------------------------------------------------------------------
// Context menu and keyboard

void TfrmMain::pupProductsPopup()
{
    const bool hasRows = qryProducts->rowCount() > 0;
    // Edit and delete need both the permission and at least one row.
    pmpEditProduct->setEnabled(hasRows && mpGoodAdd->isEnabled());
    pmpDelProduct->setEnabled(pmpEditProduct->isEnabled());
    pmpGetUnitW->setEnabled(hasRows && mpGetUnitW->isEnabled());
    // Captions start again from the menu's, so no earlier product name stays on them.
    pmpAddProduct->setText(mpGoodAdd->text());
    pmpEditProduct->setText(mpGoodEdit->text());
    pmpDelProduct->setText(mpGoodDel->text());
    const int row = currentRow();
    if (hasRows && row >= 0) {
        const QString name = qryProducts->value(row, QStringLiteral("PROD_NAME")).toString();
        // With a current row, the edit and delete captions carry its product name.
        pmpEditProduct->setText(CatalogueText::withProductName(mpGoodEdit->text(), name));
        pmpDelProduct->setText(CatalogueText::withProductName(mpGoodDel->text(), name));
    }
}

void TfrmMain::FormKeyDown(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    switch (key->key()) {
    case Qt::Key_Escape:
        btnClearClick();
        break;
    case Qt::Key_Insert:
        // While a search field has focus, Insert and Delete act on its text instead.
        if (!SearchFocused)
            mpGoodAddClick();
        break;
    case Qt::Key_Delete:
        if (!SearchFocused)
            mpGoodDelClick();
        break;
    case Qt::Key_F4:
        // F4 acts only without Shift, Ctrl or Alt.
        if (!(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            mpGoodEditClick();
        break;
    case Qt::Key_F5:
        // Shift+F5 starts weighing in test mode.
        btnLoadClick(mods.testFlag(Qt::ShiftModifier));
        break;
    case Qt::Key_F6:
        mpGetUnitWClick();
        break;
    case Qt::Key_F7:
        // F7 and F8 move focus to the search fields, as their labels say.
        edtFindCode->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F8:
        edtFindName->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F9:
        btnReportsClick();
        break;
    case Qt::Key_F10:
        btnQuitClick();
        break;
    default:
        break;
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtFindCode || watched == edtFindName) {
        // FocusIn and FocusOut keep SearchFocused in step with either search field.
        switch (event->type()) {
        case QEvent::FocusIn:
            SearchFocused = true;
            break;
        case QEvent::FocusOut:
            SearchFocused = false;
            break;
        case QEvent::KeyPress:
            if (watched == edtFindCode) {
                // Each character the key press would type is checked; one refused character drops
                // the whole key press.
                const QString typed = static_cast<QKeyEvent*>(event)->text();
                for (QChar c : typed) {
                    if (!CatalogueText::codeFieldAccepts(c))
                        return true; // discarded
                }
            }
            break;
        default:
            break;
        }
    }
    // Every other event takes the normal route.
    return QMainWindow::eventFilter(watched, event);
}
