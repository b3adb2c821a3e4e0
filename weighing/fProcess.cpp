#include "weighing/fProcess.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/IniFile.h"
#include "app/ModelTable.h"
#include "app/MsgBox.h"
#include "app/MyStrLib.h"
#include "app/OperatorSettings.h"
#include "data/SnapshotModel.h"
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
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
#include <QCoreApplication>
#include <QDateTime>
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
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The status line's text starts this far from the panel's left edge.
constexpr int StatusIndent = 5;

const QColor kLampArmed(0, 255, 0);
const QColor kLampWaiting(255, 0, 0);

const QString kTareWarning = QStringLiteral("Заданная в товаре масса тары превышает предельную массу тары подключенных "
                                            "весов. Вместо массы тары будет загружен ноль.");
const QString kParamsLockedWarning =
    QStringLiteral("Параметры взвешиваемого товара в весах были изменены! Вы не можете изменять параметры "
                   "взвешивания. Информация в весах будет восстановлена.");
const QString kUnexpectedCode = QStringLiteral("Ошибка приема данных (ошибка кода команды)");
const QString kNegativeMass = QStringLiteral("Отрицательная масса!");
const QString kCancelQuestion = QStringLiteral("Удалить результат взвешивания?");
const QString kEmptyCatalogue = QStringLiteral("В справочнике нет товара для взвешивания. Добавьте товар в справочник "
                                               "и выберите его в списке.");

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

// Runs the action when the scope ends.
template<typename F>
struct Finally
{
    F action;
    ~Finally() { action(); }
};
template<typename F>
Finally(F) -> Finally<F>;

// The seven journal columns share the grid's width in proportion to what each needs: its
// caption (a point smaller than the window's font), a typical value and every value shown,
// whichever is widest. A column is never narrower than that; the grid scrolls instead.
void fitLogColumns(QTableView* grid)
{
    QHeaderView* header = grid->horizontalHeader();
    QFont captionFont = header->font();
    captionFont.setPointSize(7);
    header->setFont(captionFont);
    header->setSectionResizeMode(QHeaderView::Fixed);
    auto* fitter = new ColumnFitter(grid);
    const QFontMetrics valueMetrics(grid->font());
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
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
    dbgLog->verticalHeader()->setDefaultSectionSize(dbgLog->fontMetrics().height() + 4);
    fitLogColumns(dbgLog);
    connect(dbgLog->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            indicator,
            [indicator](const QModelIndex& current) { indicator->setCurrentRow(current.row()); });
    connect(dsProtocol, &QAbstractItemModel::modelReset, indicator, [indicator] { indicator->setCurrentRow(-1); });
    auto* logLayout = new QVBoxLayout(grpLog);
    logLayout->addWidget(dbgLog);

    // The status bar: an empty 20-pixel panel and the status line.
    sbBottom = new QWidget(this);
    sbBottom->setObjectName(QStringLiteral("sbBottom"));
    sbBottomPanel0 = new StatusPanel(sbBottom);
    sbBottomPanel0->setFixedWidth(20);
    sbBottomPanel1 = new StatusPanel(sbBottom);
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

    tmrQuery = new QTimer(this);
    tmrQuery->setObjectName(QStringLiteral("tmrQuery"));
    tmrQuery->setInterval(600);
    tmrReconnect = new QTimer(this);
    tmrReconnect->setObjectName(QStringLiteral("tmrReconnect"));
    tmrReconnect->setInterval(600);
    tmrReconnect->setSingleShot(true);

    connect(tmrQuery, &QTimer::timeout, this, &TfrmProcess::tmrQueryTimer);
    connect(tmrReconnect, &QTimer::timeout, this, &TfrmProcess::tmrReconnectTimer);
    connect(btnGetUWeight, &QPushButton::clicked, this, &TfrmProcess::btnGetUWeightClick);
    connect(btnCancelWeight, &QPushButton::clicked, this, &TfrmProcess::btnCancelWeightClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmProcess::btnExitClick);
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* event) { FormKeyDown(event); });

    FormCreate();
    m_lampColour = kLampArmed;
    RefreshIndicators();
}

TfrmProcess::~TfrmProcess() = default;

void TfrmProcess::FormCreate()
{
    valParams->setColumnWidth(1, 300);
    valParams->setFixedWidth(valParams->columnWidth(0) + 300 + 2 * valParams->frameWidth());
    setFixedSize(QSize(472, 396).expandedTo(sizeHint()));
}

void TfrmProcess::SetDialogs(TfrmParamsChanged* paramsChanged, TfrmUnitW* unitW)
{
    m_frmParamsChanged = paramsChanged;
    m_frmUnitW = unitW;
}

TfrmParamsChanged* TfrmProcess::ParamsChangedDialog()
{
    if (!m_frmParamsChanged)
        m_frmParamsChanged = new TfrmParamsChanged(m_context, this);
    return m_frmParamsChanged;
}

TfrmUnitW* TfrmProcess::PieceMassDialog()
{
    if (!m_frmUnitW)
        m_frmUnitW = new TfrmUnitW(m_context, this);
    return m_frmUnitW;
}

bool TfrmProcess::SoundOn() const
{
    return m_context.operatorSettings && m_context.operatorSettings->SoundOn;
}

bool TfrmProcess::EditWeightAllowed() const
{
    return m_context.operatorSettings && m_context.operatorSettings->EditWeightAllowed;
}

void TfrmProcess::StartWeighing(bool TestMode, int OperType)
{
    int row = -1;
    if (!TestMode) {
        // Without a current product there is nothing to load into the scale.
        row = m_context.currentProductRow ? m_context.currentProductRow() : -1;
        if (!m_context.qryProducts || row < 0 || row >= m_context.qryProducts->rowCount()) {
            MsgBox::show(MsgBox::Warning, kEmptyCatalogue, MsgBox::Ok, parentWidget());
            return;
        }
    }

    FrameExchange& exchange = *m_context.exchange;
    exchange.OpenPortFromSettings(*m_context.SettingsFile);
    exchange.setReplyHandler(
        FrameExchange::Weighing, this, [this](int code, const QByteArray& payload, const QString& error) {
            ProcessReply(code, payload, error);
        });
    exchange.SetExchangeMode(FrameExchange::Weighing);

    try {
        m_operType = OperType;
        m_state.Reset(TestMode);
        m_product = WeighingProduct();
        if (!m_journal)
            m_journal = std::make_unique<ProtocolJournal>(*m_context.acMain);
        if (!TestMode) {
            setWindowTitle(QStringLiteral("Работа с весами"));
            m_product = WeighingProduct::FromCatalogue(*m_context.qryProducts, row);
            m_journal->Open();
            m_journal->Load(*qryProtocol);
        } else {
            setWindowTitle(QStringLiteral("Тест"));
            qryProtocol->clear();
        }
    } catch (...) {
        exchange.SetExchangeMode(FrameExchange::Nobody);
        exchange.closePort();
        qryProtocol->clear();
        throw;
    }
    ShowParams();

    btnGetUWeight->setEnabled(!TestMode && EditWeightAllowed());
    btnCancelWeight->setEnabled(!TestMode);
    // The piece mass panel keeps its text while no valid reading comes, so it must not keep the
    // previous opening's product.
    pnlIUWeight->setText(m_product.PieceMassShown);
    m_idleStatus.clear();
    RefreshIndicators();

    m_reRead = 0;
    m_modelWait = !TestMode;
    m_exitRequested = false;
    m_reconnected = false;
    m_acquiring = false;
    m_writeFailureShown = false;
    m_linkFailure.clear();
    m_open = true;
    tmrQuery->start();
    exec();
}

void TfrmProcess::ShowParams()
{
    const bool test = m_state.TestMode;
    valParams->item(0, 1)->setText(test ? QString() : m_product.Code);
    valParams->item(1, 1)->setText(test ? QString() : m_product.Name);
    valParams->item(2, 1)->setText(test              ? QStringLiteral("Тест")
                                   : m_operType == 1 ? QStringLiteral("Приход")
                                                     : QStringLiteral("Расход"));
}

void TfrmProcess::tmrQueryTimer()
{
    if (!m_open || m_acquiring) {
        tmrQuery->stop();
        return;
    }
    if (!EnsurePort())
        return; // the next tick tries again
    FrameExchange& exchange = *m_context.exchange;
    if (m_reconnected) {
        // The scale may have been exchanged or switched off meanwhile: ask for its model and load
        // the product again, as at the opening.
        m_reconnected = false;
        if (!m_state.TestMode)
            m_modelWait = true;
    }
    if (m_modelWait) {
        tmrQuery->stop();
        exchange.SendFrame(ScaleCommands::modelQueryRequest());
        m_exitRequested = false;
        FrameExchange::waitWhile([this] { return m_modelWait && m_open; });
        if (m_exitRequested || !m_open)
            return;
        bool sent = false;
        SendProductParams(&sent);
        if (!sent)
            return;
        tmrQuery->start();
    }
    exchange.SendFrame(ScaleCommands::resultQueryRequest());
}

bool TfrmProcess::EnsurePort()
{
    FrameExchange& exchange = *m_context.exchange;
    if (exchange.comWeights().isOpen())
        return true;
    try {
        exchange.OpenPortFromSettings(*m_context.SettingsFile);
    } catch (const AppError& e) {
        SetStatusLine(m_linkFailure.isEmpty() ? ShortErrorText(e.message()) : m_linkFailure);
        return false;
    }
    exchange.SetExchangeMode(FrameExchange::Weighing);
    m_linkFailure.clear();
    m_reconnected = true;
    return true;
}

void TfrmProcess::SendWhileWaiting(const QByteArray& request)
{
    if (m_context.exchange->comWeights().isOpen()) {
        m_context.exchange->SendFrame(request);
        return;
    }
    // The device is gone: the wait goes on, and the port is tried again shortly.
    if (!tmrReconnect->isActive())
        tmrReconnect->start();
}

void TfrmProcess::tmrReconnectTimer()
{
    if (!m_open || (!m_modelWait && m_reRead == 0))
        return;
    if (!EnsurePort()) {
        tmrReconnect->start();
        return;
    }
    m_context.exchange->SendFrame(m_modelWait ? ScaleCommands::modelQueryRequest()
                                              : ScaleCommands::parameterQueryRequest());
}

void TfrmProcess::SendProductParams(bool* sent)
{
    if (sent)
        *sent = false;
    QByteArray request;
    try {
        request = ScaleCommands::parameterLoadRequest(m_product.Params());
    } catch (const AppError& e) {
        // The product's values cannot be loaded as they stand; weighing would count with the
        // scale's old parameters, so polling stays stopped until the operator exits.
        tmrQuery->stop();
        SetStatusLine(ShortErrorText(e.message()));
        AppExceptionHook(e);
        return;
    }
    if (!m_context.exchange->comWeights().isOpen()) {
        // Loaded once the port is open again (see tmrQueryTimer).
        m_reconnected = true;
        if (sent)
            *sent = true;
        return;
    }
    m_context.exchange->SendFrame(request);
    if (sent)
        *sent = true;
}

void TfrmProcess::ProcessReply(int code, const QByteArray& payload, const QString& error)
{
    if (!m_open)
        return;
    if (!error.isEmpty()) {
        SetStatusLine(error);
        ReadingsNotCurrent();
        if (!m_context.exchange->comWeights().isOpen())
            m_linkFailure = error;
        if (m_modelWait)
            SendWhileWaiting(ScaleCommands::modelQueryRequest());
        if (m_reRead != 0)
            SendWhileWaiting(ScaleCommands::parameterQueryRequest());
        return;
    }
    SetStatusLine(QString());
    switch (code) {
    case ScaleCommands::ModelReply:
        // Acted on only while the model query is outstanding; a stray one changes nothing.
        if (m_modelWait) {
            ModelReplyReceived(payload);
            return;
        }
        return;
    case ScaleCommands::ParameterReplyCode:
        if (m_reRead != 0) {
            ParameterReplyReceived(payload);
            return;
        }
        return;
    case ScaleCommands::ResultReply:
        // While the model or the parameters are asked for, the scale does not hold the
        // window's product yet: the reading is not used.
        if (m_modelWait || m_reRead != 0)
            break;
        ResultReplyReceived(payload);
        return;
    case ScaleCommands::Acknowledgement:
        RefreshIndicators();
        break;
    case ScaleCommands::ErrorReply:
        SetStatusLine(ScaleCommands::errorCodeText(ScaleCommands::decodeErrorReply(payload).value_or(0)));
        ReadingsNotCurrent();
        break;
    default:
        SetStatusLine(kUnexpectedCode);
        ReadingsNotCurrent();
        break;
    }
    // A reply that does not end a wait: its query goes out again, so an error reply never leaves
    // the window waiting for an answer that will not come.
    if (m_modelWait)
        SendWhileWaiting(ScaleCommands::modelQueryRequest());
    if (m_reRead != 0)
        SendWhileWaiting(ScaleCommands::parameterQueryRequest());
}

void TfrmProcess::ModelReplyReceived(const QByteArray& payload)
{
    const QString model = ScaleCommands::BuildModelName(payload);
    const std::optional<double> limit = m_context.models ? m_context.models->tareLimit(model) : std::nullopt;
    m_idleStatus.clear();
    if (!limit) {
        // Kept in the status line whenever there is nothing else to say.
        m_idleStatus = QStringLiteral("Модель весов %1 не найдена в списке известных моделей: масса тары не проверена.")
                           .arg(model);
        SetStatusLine(m_idleStatus);
    } else if (TareAboveLimit(m_product.Tare, *limit)) {
        MsgBox::show(MsgBox::Warning, kTareWarning, MsgBox::Ok, this);
        m_product.Tare = QStringLiteral("0");
    }
    m_modelWait = false;
    m_reconnected = false;
    RefreshIndicators();
}

void TfrmProcess::ParameterReplyReceived(const QByteArray& payload)
{
    const std::optional<ParameterReply> reply = ScaleCommands::decodeParameterReply(payload);
    if (!reply)
        return;
    const bool asNew = m_reRead == 2;
    m_product.TakeOver(*reply, asNew);
    if (asNew)
        ShowParams();
    m_reRead = 0;
    RefreshIndicators();
}

void TfrmProcess::ResultReplyReceived(const QByteArray& payload)
{
    const std::optional<WeighingReading> reading = ScaleCommands::decodeResultReply(payload);
    if (!reading)
        return;
    const WeighingState::Actions actions = m_state.TakeResult(*reading);
    if (actions.ParamsChanged) {
        ParamsChangedOnScale();
        return;
    }
    if (reading->NewWeighing)
        m_writeFailureShown = false;
    if (actions.SingleBeep && SoundOn())
        SystemBeep();
    if (actions.record == WeighingState::Record::NegativeMass) {
        SetStatusLine(kNegativeMass);
    } else if (actions.record == WeighingState::Record::Write) {
        if (SoundOn()) {
            SystemBeep();
            QThread::msleep(200);
            SystemBeep();
        }
        if (WriteJournalRow())
            m_state.NewWeighingLatch = false;
    }
    if (actions.Refresh)
        RefreshIndicators();
}

void TfrmProcess::ParamsChangedOnScale()
{
    tmrQuery->stop();
    if (!EditWeightAllowed()) {
        MsgBox::show(MsgBox::Warning, kParamsLockedWarning, MsgBox::Ok, this);
    } else {
        const int answer = ParamsChangedDialog()->exec();
        if (!m_open)
            return;
        if (answer == TfrmParamsChanged::ChangeResult || answer == TfrmParamsChanged::NewResult) {
            m_reRead = answer == TfrmParamsChanged::ChangeResult ? 1 : 2;
            SendWhileWaiting(ScaleCommands::parameterQueryRequest());
            FrameExchange::waitWhile([this] { return m_reRead != 0 && m_open; });
        }
    }
    if (!m_open)
        return;
    // The scale gets the window's parameters back: unchanged, taken over, or as a new product.
    bool sent = false;
    SendProductParams(&sent);
    if (sent)
        tmrQuery->start();
}

bool TfrmProcess::WriteJournalRow()
{
    const QDateTime now = QDateTime::currentDateTime();
    ProtocolJournal::Row row;
    row.ProdCode = m_product.Code;
    row.OperDate = now.date();
    row.OperTime = ProtocolJournal::TimeText(now.time());
    row.WeightTot = m_state.Mass;
    row.WeightUR = m_product.PieceMassForScale;
    row.WeightUS = m_product.PieceMassShown;
    row.Quant = m_state.Count;
    row.WeightAcc = m_product.Accuracy;
    row.OperType = m_operType;
    try {
        m_journal->Insert(row);
    } catch (const AppError& e) {
        // The latch stays armed: the next final reading tries again. The operator is told at
        // once, in a box the first time and in the status line as long as it lasts.
        const QString text =
            QStringLiteral("Результат взвешивания не записан в журнал: %1").arg(ShortErrorText(e.message()));
        SetStatusLine(text);
        if (!m_writeFailureShown) {
            m_writeFailureShown = true;
            const bool polling = tmrQuery->isActive();
            tmrQuery->stop();
            MsgBox::show(MsgBox::Error, text, MsgBox::Ok, this);
            if (polling && m_open)
                tmrQuery->start();
        }
        return false;
    }
    m_writeFailureShown = false;
    ReloadJournal(true);
    return true;
}

void TfrmProcess::ReloadJournal(bool selectNewest)
{
    const int previous = dbgLog->currentIndex().row();
    try {
        m_journal->Load(*qryProtocol);
    } catch (const AppError& e) {
        // The row is on disk; only the list could not be read back.
        SetStatusLine(ShortErrorText(e.message()));
        return;
    }
    const int rows = dsProtocol->rowCount();
    if (rows == 0)
        return;
    const int row = selectNewest ? 0 : std::clamp(previous, 0, rows - 1);
    dbgLog->setCurrentIndex(dsProtocol->index(row, 0));
    dbgLog->selectRow(row);
}

void TfrmProcess::ReadingsNotCurrent()
{
    // The mass and count on show are from an earlier reply: they must not pass for live values
    // while the scale is not heard. The next valid reading brings them back.
    if (!m_state.ReadingValid)
        return;
    m_state.ReadingValid = false;
    RefreshIndicators();
}

void TfrmProcess::RefreshIndicators()
{
    if (m_state.ReadingValid) {
        pnlIWeight->setText(FormatFixed(m_state.Mass, 3));
        pnlIUWeight->setText(m_product.PieceMassShown);
        pnlIQuant->setText(QString::number(m_state.Count));
    } else {
        pnlIWeight->clear();
        pnlIQuant->clear();
    }
    m_lampColour = m_state.NewWeighingLatch ? kLampArmed : kLampWaiting;
    QPalette palette = imgNew->palette();
    palette.setColor(QPalette::Window, m_lampColour);
    imgNew->setPalette(palette);
}

void TfrmProcess::btnCancelWeightClick()
{
    if (!m_open || !btnCancelWeight->isEnabled() || qryProtocol->rowCount() == 0)
        return;
    int row = dbgLog->currentIndex().row();
    if (row < 0 || row >= qryProtocol->rowCount())
        row = 0;
    // Taken before asking: a weighing written while the box is open must not change the answer's row.
    const int logId = qryProtocol->value(row, QStringLiteral("LOG_ID")).toInt();
    if (MsgBox::show(MsgBox::Confirmation, kCancelQuestion, MsgBox::Ok | MsgBox::Cancel, this) != MsgBox::Ok)
        return;
    if (!m_open)
        return;
    m_journal->Cancel(logId);
    ReloadJournal(false);
}

void TfrmProcess::btnGetUWeightClick()
{
    if (!m_open || !btnGetUWeight->isEnabled() || m_acquiring)
        return;
    m_acquiring = true;
    Finally done {[this] { m_acquiring = false; }};

    tmrQuery->stop();
    QThread::msleep(500);
    QCoreApplication::processEvents();
    if (!m_open)
        return;
    tmrQuery->stop(); // a reply handled just now may have started it again

    AcquiredPieceMass acquired;
    const bool ok = PieceMassDialog()->AcquirePieceMass(acquired);
    if (!m_open)
        return;
    if (ok) {
        m_product.PieceMassShown = acquired.Shown;
        m_product.PieceMass = strToFloatDef(acquired.ForScale, 0);
        m_product.PieceMassForScale = acquired.ForScale;
        m_product.Accuracy = acquired.Accuracy;
    }

    // The dialog closed the port; the window takes the link back.
    FrameExchange& exchange = *m_context.exchange;
    bool portOpen = true;
    try {
        exchange.OpenPortFromSettings(*m_context.SettingsFile);
    } catch (const AppError& e) {
        // The next tick tries again and then loads the product (see EnsurePort).
        SetStatusLine(ShortErrorText(e.message()));
        portOpen = false;
    }
    exchange.SetExchangeMode(FrameExchange::Weighing);
    if (ok && portOpen) {
        bool sent = false;
        SendProductParams(&sent);
        if (!sent)
            return;
    }
    tmrQuery->start();
}

void TfrmProcess::btnExitClick()
{
    m_modelWait = false;
    m_exitRequested = true;
    done(QDialog::Rejected);
}

void TfrmProcess::reject()
{
    btnExitClick();
}

void TfrmProcess::done(int result)
{
    if (!m_open) {
        QDialog::done(result);
        return;
    }
    // Every wait checks m_open, so none goes on behind the closed window.
    m_open = false;
    m_modelWait = false;
    m_exitRequested = true;
    QDialog::done(result);
    FormClose();
}

void TfrmProcess::FormClose()
{
    tmrQuery->stop();
    tmrReconnect->stop();
    FrameExchange& exchange = *m_context.exchange;
    exchange.SetExchangeMode(FrameExchange::Nobody);
    exchange.drain(500);
    exchange.closePort();
    qryProtocol->clear();
}

void TfrmProcess::FormKeyDown(QKeyEvent* event)
{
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
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmProcess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitStatusLine();
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmProcess::SetStatusLine(const QString& text)
{
    const QString shown = text.isEmpty() ? m_idleStatus : text;
    if (m_statusLine == shown)
        return;
    m_statusLine = shown;
    fitStatusLine();
    sbBottomPanel1->update();
}

// The status line grows by as many lines as its text needs, so a long message is read whole.
void TfrmProcess::fitStatusLine()
{
    QFont font = sbBottomPanel1->font();
    font.setBold(true);
    const QRect inner = sbBottomPanel1->contentsRect();
    const int frame = sbBottomPanel1->height() - inner.height();
    const int lines = WholeText::wrappedHeight(font, m_statusLine, inner.width() - StatusIndent);
    sbBottomPanel1->setMinimumHeight(std::max(QFontMetrics(font).height(), lines) + frame + 2);
}

void TfrmProcess::sbBottomDrawPanel(QPainter& painter, const QRect& rect)
{
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    const QRect textRect = rect.adjusted(StatusIndent, 1, 0, 0);
    painter.drawText(textRect, m_statusLine, WholeText::wrapOption());
}
