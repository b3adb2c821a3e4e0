/*
 * Runs the weighing window around a WeighingSession. The constructor builds the parameter table,
 * the three reading panels with the new-weighing lamp, the command buttons, the journal grid (a
 * SnapshotModel shown through ProtocolListModel) and a status line that resizes to fit its text.
 * It then connects the session's signals to the refresh slots and registers the window as the
 * session's Prompts. StartWeighing checks the catalogue, opens the link, prepares the session,
 * loads the journal and then blocks in exec(). Every close passes through done(), whose FormClose
 * closes the session and empties the journal snapshot. F6, F8 and F10 call the button handlers
 * directly.
 */
#include "weighing/fProcess.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/MsgBox.h"
#include "app/MyStrLib.h"
#include "app/OperatorSettings.h"
#include "data/SnapshotModel.h"
#include "weighing/ProtocolListModel.h"
#include "weighing/ShortErrorText.h"
#include "weighing/StatusPanel.h"
#include "weighing/SystemBeep.h"
#include "weighing/fParamsChanged.h"
#include "weighing/fUnitW.h"
#include "widgets/ColumnFitter.h"
#include "widgets/CommandButton.h"
#include "widgets/KeyPreview.h"
#include "widgets/RowIndicatorHeader.h"
#include "widgets/WholeText.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The status line's text starts this far from the panel's left edge.
constexpr int StatusIndent = 5;

// The new-weighing lamp is this colour while the session's NewWeighingLatch is set, and
// kLampWaiting otherwise.
const QColor kLampArmed(0, 255, 0);
const QColor kLampWaiting(255, 0, 0);

const QString kTareWarning = QStringLiteral("Заданная в товаре масса тары превышает предельную массу тары подключенных "
                                            "весов. Вместо массы тары будет загружен ноль.");
const QString kParamsLockedWarning =
    QStringLiteral("Параметры взвешиваемого товара в весах были изменены! Вы не можете изменять параметры "
                   "взвешивания. Информация в весах будет восстановлена.");
const QString kCancelQuestion = QStringLiteral("Удалить результат взвешивания?");
const QString kEmptyCatalogue = QStringLiteral("В справочнике нет товара для взвешивания. Добавьте товар в справочник "
                                               "и выберите его в списке.");

// Makes a sunken reading panel with bold, 18-pixel, red, centred text. Its minimum height is the
// font height plus 8, so the frame never crops the digits.
QLabel* makeIndicator(const QString& name, QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    QFont font = panel->font();
    font.setBold(true);
    font.setPixelSize(18);
    panel->setFont(font);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    panel->setPalette(palette);
    panel->setMinimumHeight(QFontMetrics(font).height() + 8);
    return panel;
}

// The seven journal columns share the grid's width in proportion to what each needs: its
// caption (a point smaller than the window's font), a typical value and every value shown,
// whichever is widest. A column is never narrower than that; the grid scrolls instead.
void fitLogColumns(QTableView* grid)
{
    QHeaderView* header = grid->horizontalHeader();
    QFont captionFont = header->font();
    captionFont.setPointSize(7);
    header->setFont(captionFont);
    // Fixed sections leave every width to the ColumnFitter and stop the user from dragging the
    // columns.
    header->setSectionResizeMode(QHeaderView::Fixed);
    auto* fitter = new ColumnFitter(grid);
    const QFontMetrics valueMetrics(grid->font());
    // The padding is both header margins plus 4: with a 4-pixel margin, each sample width gets 12
    // pixels added.
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    // One typical value per column, in the model's column order; each gives its column's minimum
    // width in the grid's font.
    const char* const samples[ProtocolListModel::ColumnCount] = {
        "000000", "00.00.0000", "00:00:00", "0000,000", "000,000", "00000", "0,000"};
    for (int column = 0; column < ProtocolListModel::ColumnCount; ++column)
        fitter->setMinimumWidth(column, valueMetrics.horizontalAdvance(QLatin1String(samples[column])) + padding);
    fitter->setFillViewport(true);
    fitter->refit();
}

} // namespace

TfrmProcess::TfrmProcess(AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_context(context)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("Взвешивание"));

    // Parameters.
    grpParams = new QGroupBox(QStringLiteral(" Параметры "), this);
    // A read-only, unfocusable table of three key/value rows with no headers and no scroll bars,
    // filled by showParams.
    valParams = new QTableWidget(3, 2, grpParams);
    valParams->setObjectName(QStringLiteral("valParams"));
    valParams->horizontalHeader()->hide();
    valParams->verticalHeader()->hide();
    valParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valParams->setSelectionMode(QAbstractItemView::NoSelection);
    valParams->setFocusPolicy(Qt::NoFocus);
    valParams->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    valParams->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    valParams->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    valParams->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    const QStringList keys = {
        QStringLiteral("Код товара"), QStringLiteral("Наименование товара"), QStringLiteral("Операция")};
    for (int row = 0; row < keys.size(); ++row) {
        valParams->setItem(row, 0, new QTableWidgetItem(keys[row]));
        valParams->setItem(row, 1, new QTableWidgetItem);
    }
    valParams->resizeColumnToContents(0);
    valParams->resizeRowsToContents();
    // The height is the frame plus the three rows as sized by resizeRowsToContents, so the table
    // shows exactly its rows with no scroll bar and no empty space.
    int tableHeight = 2 * valParams->frameWidth();
    for (int row = 0; row < 3; ++row)
        tableHeight += valParams->rowHeight(row);
    valParams->setFixedHeight(tableHeight);
    auto* paramsLayout = new QVBoxLayout(grpParams);
    paramsLayout->addWidget(valParams);

    // Indicators.
    grpIndicator = new QGroupBox(QStringLiteral(" Индикатор "), this);
    pnlIWeight = makeIndicator(QStringLiteral("pnlIWeight"), grpIndicator);
    pnlIUWeight = makeIndicator(QStringLiteral("pnlIUWeight"), grpIndicator);
    pnlIQuant = makeIndicator(QStringLiteral("pnlIQuant"), grpIndicator);
    imgNew = new QLabel(grpIndicator);
    imgNew->setObjectName(QStringLiteral("imgNew"));
    imgNew->setFixedSize(25, 25);
    imgNew->setFrameShape(QFrame::Box);
    imgNew->setAutoFillBackground(true);
    auto* indicatorLayout = new QGridLayout(grpIndicator);
    indicatorLayout->addWidget(new QLabel(QStringLiteral("Масса"), grpIndicator), 0, 0, Qt::AlignHCenter);
    indicatorLayout->addWidget(new QLabel(QStringLiteral("Масса штуки"), grpIndicator), 0, 1, Qt::AlignHCenter);
    indicatorLayout->addWidget(new QLabel(QStringLiteral("Количество"), grpIndicator), 0, 2, Qt::AlignHCenter);
    indicatorLayout->addWidget(new QLabel(QStringLiteral("Новый"), grpIndicator), 0, 3, Qt::AlignHCenter);
    indicatorLayout->addWidget(pnlIWeight, 1, 0);
    indicatorLayout->addWidget(pnlIUWeight, 1, 1);
    indicatorLayout->addWidget(pnlIQuant, 1, 2);
    indicatorLayout->addWidget(imgNew, 1, 3, Qt::AlignCenter);
    indicatorLayout->setColumnStretch(0, 1);
    indicatorLayout->setColumnStretch(1, 1);
    // Only the three reading columns stretch; the lamp column keeps the 25-pixel square.
    indicatorLayout->setColumnStretch(2, 1);

    // Commands.
    grpControl = new QGroupBox(QStringLiteral(" Управление "), this);
    btnGetUWeight =
        makeButton(QStringLiteral("Получить массу штуки (F6)"), QStringLiteral("btnGetUWeight"), grpControl);
    btnCancelWeight =
        makeButton(QStringLiteral("Удаление взвешивания (F8)"), QStringLiteral("btnCancelWeight"), grpControl);
    btnCancelWeight->setToolTip(QStringLiteral("Удаление выбранного взвешивания"));
    btnExit = makeButton(QStringLiteral("Выход (F10)"), QStringLiteral("btnExit"), grpControl);
    auto* controlLayout = new QHBoxLayout(grpControl);
    controlLayout->addWidget(btnGetUWeight);
    controlLayout->addWidget(btnCancelWeight);
    controlLayout->addWidget(btnExit);

    // The journal list.
    grpLog = new QGroupBox(QStringLiteral(" Протокол взвешиваний "), this);
    // qryProtocol holds the journal rows that the session's journal loads, and dsProtocol presents
    // them to the grid.
    qryProtocol = new SnapshotModel(this);
    qryProtocol->setObjectName(QStringLiteral("qryProtocol"));
    dsProtocol = new ProtocolListModel(qryProtocol, this);
    dsProtocol->setObjectName(QStringLiteral("dsProtocol"));
    dbgLog = new QTableView(grpLog);
    dbgLog->setObjectName(QStringLiteral("dbgLog"));
    dbgLogView = dbgLog;
    auto* indicator = new RowIndicatorHeader(dbgLog);
    dbgLog->setVerticalHeader(indicator);
    dbgLog->setModel(dsProtocol);
    dbgLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgLog->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgLog->setSortingEnabled(false);
    dbgLog->setWordWrap(false);
    dbgLog->horizontalHeader()->setSectionsMovable(false);
    dbgLog->horizontalHeader()->setSectionsClickable(false);
    dbgLog->horizontalHeader()->setHighlightSections(false);
    // Each row is the font height plus 4 pixels.
    dbgLog->verticalHeader()->setDefaultSectionSize(dbgLog->fontMetrics().height() + 4);
    fitLogColumns(dbgLog);
    // Keeps the indicator header's marked row in step with the grid's current row.
    connect(dbgLog->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            indicator,
            [indicator](const QModelIndex& current) { indicator->setCurrentRow(current.row()); });
    // After a reset the old row no longer exists, so the mark is cleared until reloadJournal
    // selects a row again.
    connect(dsProtocol, &QAbstractItemModel::modelReset, indicator, [indicator] { indicator->setCurrentRow(-1); });
    auto* logLayout = new QVBoxLayout(grpLog);
    logLayout->addWidget(dbgLog);

    // The status bar: an empty 20-pixel panel and the status line.
    sbBottom = new QWidget(this);
    sbBottom->setObjectName(QStringLiteral("sbBottom"));
    sbBottomPanel0 = new StatusPanel(sbBottom);
    sbBottomPanel0->setFixedWidth(20);
    sbBottomPanel1 = new StatusPanel(sbBottom);
    // The status line's painting is delegated to sbBottomDrawPanel.
    sbBottomPanel1->setDrawer([this](QPainter& painter, const QRect& rect) { sbBottomDrawPanel(painter, rect); });
    auto* statusLayout = new QHBoxLayout(sbBottom);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(2);
    statusLayout->addWidget(sbBottomPanel0);
    statusLayout->addWidget(sbBottomPanel1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->addWidget(grpParams);
    layout->addWidget(grpIndicator);
    layout->addWidget(grpControl);
    layout->addWidget(grpLog, 1);
    layout->addWidget(sbBottom);

    m_session = new WeighingSession(m_context, this);
    // With the window as its Prompts, each question the session asks goes to the private overrides
    // below.
    m_session->setPrompts(this);
    tmrQuery = m_session->pollTimer();
    tmrReconnect = m_session->reconnectTimer();
    connect(m_session, &WeighingSession::statusLineChanged, this, &TfrmProcess::statusLineChanged);
    connect(m_session, &WeighingSession::indicatorsChanged, this, &TfrmProcess::RefreshIndicators);
    connect(m_session, &WeighingSession::productChanged, this, &TfrmProcess::showParams);
    // Each written row reloads the journal and selects row 0, which is taken as the newest.
    connect(m_session, &WeighingSession::rowWritten, this, [this] { reloadJournal(true); });
    connect(m_session, &WeighingSession::beep, this, [] { systemBeep(); });

    connect(btnGetUWeight, &QPushButton::clicked, this, &TfrmProcess::btnGetUWeightClick);
    connect(btnCancelWeight, &QPushButton::clicked, this, &TfrmProcess::btnCancelWeightClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmProcess::btnExitClick);
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* event) { FormKeyDown(event); });

    // FormCreate sizes the window from sizeHint, so it has to run after every group is laid out.
    FormCreate();
    m_lampColour = kLampArmed;
    // Overwrites the lamp colour and the panels from the session's current reading.
    RefreshIndicators();
}

TfrmProcess::~TfrmProcess() = default;

void TfrmProcess::FormCreate()
{
    // The value column is 300 pixels wide, and the table is exactly the key column plus 300 plus
    // both frames.
    valParams->setColumnWidth(1, 300);
    valParams->setFixedWidth(valParams->columnWidth(0) + 300 + 2 * valParams->frameWidth());
    // The window is at least 472×396 and larger only when its contents need more.
    setFixedSize(QSize(472, 396).expandedTo(sizeHint()));
}

void TfrmProcess::setDialogs(TfrmParamsChanged* paramsChanged, TfrmUnitW* unitW)
{
    m_frmParamsChanged = paramsChanged;
    m_frmUnitW = unitW;
}

// QPointer becomes null when its dialog is destroyed, so a deleted or never-set dialog is replaced
// by one owned by this window.
TfrmParamsChanged* TfrmProcess::paramsChangedDialog()
{
    if (!m_frmParamsChanged)
        m_frmParamsChanged = new TfrmParamsChanged(m_context, this);
    return m_frmParamsChanged;
}

TfrmUnitW* TfrmProcess::pieceMassDialog()
{
    if (!m_frmUnitW)
        m_frmUnitW = new TfrmUnitW(m_context, this);
    return m_frmUnitW;
}

bool TfrmProcess::editWeightAllowed() const
{
    // Without operator settings, editing the piece mass is not allowed.
    return m_context.operatorSettings && m_context.operatorSettings->EditWeightAllowed;
}

void TfrmProcess::StartWeighing(bool TestMode, int OperType)
{
    int row = -1;
    if (!TestMode) {
        // Without a current product there is nothing to load into the scale.
        row = m_context.currentProductRow ? m_context.currentProductRow() : -1;
        if (!m_context.qryProducts || row < 0 || row >= m_context.qryProducts->rowCount()) {
            // The window is not shown yet, so the warning is parented to the window's parent.
            MsgBox::show(MsgBox::Warning, kEmptyCatalogue, MsgBox::Ok, parentWidget());
            return;
        }
    }

    // openLink stays outside the try: if it throws, nothing has been prepared that needs undoing.
    m_session->openLink();
    try {
        if (!TestMode) {
            setWindowTitle(QStringLiteral("Работа с весами"));
            m_session->prepare(TestMode, OperType, WeighingProduct::fromCatalogue(*m_context.qryProducts, row));
            m_session->journal()->load(*qryProtocol);
        } else {
            setWindowTitle(QStringLiteral("Тест"));
            m_session->prepare(TestMode, OperType, WeighingProduct());
            qryProtocol->clear();
        }
    } catch (...) {
        m_session->abandon();
        qryProtocol->clear();
        throw;
    }
    showParams();

    // Getting the piece mass needs a normal weighing and operator permission; deleting a weighing
    // needs only a normal weighing.
    btnGetUWeight->setEnabled(!TestMode && editWeightAllowed());
    btnCancelWeight->setEnabled(!TestMode);
    // The piece mass panel keeps its text while no valid reading comes, so it must not keep the
    // previous opening's product.
    pnlIUWeight->setText(m_session->product().PieceMassShown);
    RefreshIndicators();

    // Polling starts before exec() so that it runs inside the modal loop; exec() returns only
    // after done().
    m_session->start();
    exec();
}

void TfrmProcess::showParams()
{
    const bool test = m_session->testMode();
    const WeighingProduct& product = m_session->product();
    valParams->item(0, 1)->setText(test ? QString() : product.Code);
    valParams->item(1, 1)->setText(test ? QString() : product.Name);
    // Operation type 1 shows Приход, and any other value shows Расход.
    valParams->item(2, 1)->setText(test                         ? QStringLiteral("Тест")
                                   : m_session->operType() == 1 ? QStringLiteral("Приход")
                                                                : QStringLiteral("Расход"));
}

void TfrmProcess::tmrQueryTimer()
{
    m_session->queryTick();
}

void TfrmProcess::tareAboveLimit()
{
    MsgBox::show(MsgBox::Warning, kTareWarning, MsgBox::Ok, this);
}

void TfrmProcess::paramsChangedLocked()
{
    MsgBox::show(MsgBox::Warning, kParamsLockedWarning, MsgBox::Ok, this);
}

// Maps the dialog's result: Change becomes TakeOver, New becomes AsNewProduct, and anything else,
// including CancelResult, becomes Keep.
WeighingSession::ParamsAnswer TfrmProcess::paramsChanged()
{
    switch (paramsChangedDialog()->exec()) {
    case TfrmParamsChanged::ChangeResult:
        return WeighingSession::ParamsAnswer::TakeOver;
    case TfrmParamsChanged::NewResult:
        return WeighingSession::ParamsAnswer::AsNewProduct;
    default:
        return WeighingSession::ParamsAnswer::Keep;
    }
}

void TfrmProcess::journalWriteFailed(const QString& text)
{
    MsgBox::show(MsgBox::Error, text, MsgBox::Ok, this);
}

void TfrmProcess::productNotLoadable(const AppError& error)
{
    // Hands the error to the application-wide exception hook instead of showing a local box.
    AppExceptionHook(error);
}

bool TfrmProcess::acquirePieceMass(AcquiredPieceMass& acquired)
{
    return pieceMassDialog()->AcquirePieceMass(acquired);
}

void TfrmProcess::reloadJournal(bool selectNewest)
{
    // The current row is remembered so that a plain reload keeps the selection near where it was.
    const int previous = dbgLog->currentIndex().row();
    try {
        m_session->journal()->load(*qryProtocol);
    } catch (const AppError& e) {
        // The row is on disk; only the list could not be read back.
        m_session->setStatusLine(shortErrorText(e.message()));
        return;
    }
    const int rows = dsProtocol->rowCount();
    // On an empty list nothing is selected; the model reset has already cleared the row mark.
    if (rows == 0)
        return;
    // Without selectNewest the old row is clamped to the new size: previous 5 with 4 rows gives 3,
    // and previous -1 gives 0.
    const int row = selectNewest ? 0 : std::clamp(previous, 0, rows - 1);
    dbgLog->setCurrentIndex(dsProtocol->index(row, 0));
    dbgLog->selectRow(row);
}

void TfrmProcess::RefreshIndicators()
{
    const WeighingState& reading = m_session->reading();
    // An invalid reading clears mass and count but leaves the piece mass panel as it was.
    if (reading.ReadingValid) {
        // The mass is shown with three decimals.
        pnlIWeight->setText(FormatFixed(reading.Mass, 3));
        pnlIUWeight->setText(m_session->product().PieceMassShown);
        pnlIQuant->setText(QString::number(reading.Count));
    } else {
        pnlIWeight->clear();
        pnlIQuant->clear();
    }
    m_lampColour = reading.NewWeighingLatch ? kLampArmed : kLampWaiting;
    QPalette palette = imgNew->palette();
    palette.setColor(QPalette::Window, m_lampColour);
    imgNew->setPalette(palette);
}

void TfrmProcess::btnCancelWeightClick()
{
    // F8 calls this directly, even while the button is disabled in test mode, so the enabled state
    // is checked again here.
    if (!m_session->isOpen() || !btnCancelWeight->isEnabled() || qryProtocol->rowCount() == 0)
        return;
    int row = dbgLog->currentIndex().row();
    // A missing or out-of-range current row falls back to row 0.
    if (row < 0 || row >= qryProtocol->rowCount())
        row = 0;
    // Taken before asking: a weighing written while the box is open must not change the answer's row.
    const int logId = qryProtocol->value(row, QStringLiteral("LOG_ID")).toInt();
    if (MsgBox::show(MsgBox::Confirmation, kCancelQuestion, MsgBox::Ok | MsgBox::Cancel, this) != MsgBox::Ok)
        return;
    // The session may have closed while the confirmation box was open; in that case nothing is
    // cancelled.
    if (!m_session->isOpen())
        return;
    m_session->journal()->cancel(logId);
    // Reloads the journal and keeps the selection near the deleted row.
    reloadJournal(false);
}

void TfrmProcess::btnGetUWeightClick()
{
    // F6 arrives here directly, so the same permission and mode rule is checked again.
    if (!m_session->isOpen() || !btnGetUWeight->isEnabled())
        return;
    m_session->acquirePieceMass();
}

void TfrmProcess::btnExitClick()
{
    // Goes through this class's done(), so the session is closed as well.
    done(QDialog::Rejected);
}

void TfrmProcess::reject()
{
    btnExitClick();
}

void TfrmProcess::done(int result)
{
    // The base done ends exec() first, and then the session is closed. A second call finds the
    // session closed and does nothing more.
    QDialog::done(result);
    FormClose();
}

void TfrmProcess::FormClose()
{
    if (!m_session->isOpen())
        return;
    // Every wait of the session ends once it is closed, so none goes on behind the closed window.
    m_session->close();
    // The list is emptied so that the next opening never shows another weighing's rows.
    qryProtocol->clear();
}

void TfrmProcess::FormKeyDown(QKeyEvent* event)
{
    // These keys act whatever modifiers are held.
    switch (event->key()) {
    case Qt::Key_F6:
        btnGetUWeightClick();
        break;
    case Qt::Key_F8:
        btnCancelWeightClick();
        break;
    case Qt::Key_F10:
        btnExitClick();
        break;
    default:
        break;
    }
}

void TfrmProcess::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Esc does not end a weighing.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key keeps QDialog's default Esc handling, which would reject and close the
        // window, from running.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmProcess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The status line can only be fitted once the panel has its real width, after the window is
    // shown.
    fitStatusLine();
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmProcess::statusLineChanged()
{
    fitStatusLine();
    // Repaints the panel with the new text after its height has been adjusted.
    sbBottomPanel1->update();
}

// The status line grows by as many lines as its text needs, so a long message is read whole.
void TfrmProcess::fitStatusLine()
{
    QFont font = sbBottomPanel1->font();
    font.setBold(true);
    const QRect inner = sbBottomPanel1->contentsRect();
    // The frame is the panel's outer height minus its contents height.
    const int frame = sbBottomPanel1->height() - inner.height();
    // The text wraps at the width left after the indent, the same width sbBottomDrawPanel draws
    // into.
    const int lines = WholeText::wrappedHeight(font, m_session->statusLine(), inner.width() - StatusIndent);
    // Empty text still gets one line's height. For example, text wrapping to 48 pixels with a
    // frame of 2 gives a minimum height of 52.
    sbBottomPanel1->setMinimumHeight(std::max(QFontMetrics(font).height(), lines) + frame + 2);
}

void TfrmProcess::sbBottomDrawPanel(QPainter& painter, const QRect& rect)
{
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    // The 5-pixel indent matches the width used in fitStatusLine, so both wrap the text at the
    // same points.
    const QRect textRect = rect.adjusted(StatusIndent, 1, 0, 0);
    painter.drawText(textRect, m_session->statusLine(), WholeText::wrapOption());
}
