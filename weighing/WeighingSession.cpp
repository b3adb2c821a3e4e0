#include "weighing/WeighingSession.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/ModelTable.h"
#include "app/MyStrLib.h"
#include "app/OperatorSettings.h"
#include "scale/ScaleCommands.h"
#include "weighing/ShortErrorText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>

namespace {

const QString kUnexpectedCode = QStringLiteral("Ошибка приема данных (ошибка кода команды)");
const QString kNegativeMass = QStringLiteral("Отрицательная масса!");

bool isReReading(WeighingSession::State state)
{
    return state == WeighingSession::State::ReReadingChanges || state == WeighingSession::State::ReReadingNew;
}

} // namespace

WeighingSession::WeighingSession(AppContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_link(context, FrameExchange::Weighing)
{
    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("tmrQuery"));
    m_pollTimer->setInterval(600);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setObjectName(QStringLiteral("tmrReconnect"));
    m_reconnectTimer->setInterval(600);
    m_reconnectTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, &WeighingSession::queryTick);
    connect(m_reconnectTimer, &QTimer::timeout, this, &WeighingSession::reconnectTick);
}

WeighingSession::~WeighingSession() = default;

int WeighingSession::reRead() const
{
    switch (m_state) {
    case State::ReReadingChanges:
        return 1;
    case State::ReReadingNew:
        return 2;
    default:
        return 0;
    }
}

void WeighingSession::updateState(State next)
{
    const bool changed = m_state != next;
    m_state = next;
    switch (next) {
    case State::Polling:
        if (!m_pollTimer->isActive())
            m_pollTimer->start();
        break;
    case State::AwaitingModel:
    case State::LoadingParams:
        // The model wait and the load run inside a tick, which stops the polls while it waits.
        break;
    case State::Closed:
        m_pollTimer->stop();
        m_reconnectTimer->stop();
        break;
    case State::AskingOperator:
    case State::ReReadingChanges:
    case State::ReReadingNew:
    case State::Acquiring:
    case State::Stopped:
        m_pollTimer->stop();
        break;
    }
    if (changed)
        emit stateChanged(next);
}

void WeighingSession::openLink()
{
    m_link.open(this, [this](int code, const QByteArray& payload, const QString& error) {
        ProcessReply(code, payload, error);
    });
}

void WeighingSession::prepare(bool testMode, int operType, const WeighingProduct& product)
{
    m_operType = operType;
    m_reading.reset(testMode);
    m_product = product;
    if (!m_journal)
        m_journal = std::make_unique<ProtocolJournal>(*m_context.acMain);
    if (!testMode)
        m_journal->open();
}

void WeighingSession::start()
{
    m_idleStatus.clear();
    m_reloadDue = false;
    m_writeFailureShown = false;
    updateState(m_reading.TestMode ? State::Polling : State::AwaitingModel);
    m_pollTimer->start();
}

void WeighingSession::abandon()
{
    updateState(State::Closed);
    m_link.close(0);
}

void WeighingSession::close()
{
    if (m_state == State::Closed)
        return;
    updateState(State::Closed);
    m_link.close(500);
}

bool WeighingSession::soundOn() const
{
    return m_context.operatorSettings && m_context.operatorSettings->SoundOn;
}

bool WeighingSession::editWeightAllowed() const
{
    return m_context.operatorSettings && m_context.operatorSettings->EditWeightAllowed;
}

void WeighingSession::setStatusLine(const QString& text)
{
    const QString shown = text.isEmpty() ? m_idleStatus : text;
    if (m_statusLine == shown)
        return;
    m_statusLine = shown;
    emit statusLineChanged(shown);
}

void WeighingSession::queryTick()
{
    switch (m_state) {
    case State::AwaitingModel:
    case State::LoadingParams:
    case State::Polling:
        break;
    default:
        m_pollTimer->stop();
        return;
    }
    if (!ensurePort())
        return; // the next tick tries again
    if (m_reloadDue) {
        m_reloadDue = false;
        if (!m_reading.TestMode)
            updateState(State::AwaitingModel);
    }
    if (m_state == State::AwaitingModel) {
        m_pollTimer->stop();
        m_link.send(ScaleCommands::modelQueryRequest());
        FrameExchange::waitWhile([this] { return m_state == State::AwaitingModel; });
        // Exit, or anything else that ended the wait without the model, leaves the link alone.
        if (m_state != State::LoadingParams)
            return;
    }
    if (m_state == State::LoadingParams) {
        if (!SendProductParams())
            return;
        updateState(State::Polling);
    }
    // Right after the parameter load the first result query goes out in the same tick.
    m_link.send(ScaleCommands::resultQueryRequest());
}

bool WeighingSession::ensurePort()
{
    if (m_link.isOpen())
        return true;
    QString failure;
    if (!m_link.ensurePort(failure)) {
        setStatusLine(failure);
        return false;
    }
    m_reloadDue = true;
    return true;
}

void WeighingSession::sendWhileWaiting(const QByteArray& request)
{
    if (m_link.isOpen()) {
        m_link.send(request);
        return;
    }
    // The device is gone: the wait goes on, and the port is tried again shortly.
    if (!m_reconnectTimer->isActive())
        m_reconnectTimer->start();
}

void WeighingSession::reconnectTick()
{
    if (m_state != State::AwaitingModel && !isReReading(m_state))
        return;
    if (!ensurePort()) {
        m_reconnectTimer->start();
        return;
    }
    m_link.send(m_state == State::AwaitingModel ? ScaleCommands::modelQueryRequest()
                                                : ScaleCommands::parameterQueryRequest());
}

bool WeighingSession::SendProductParams()
{
    QByteArray request;
    try {
        request = ScaleCommands::parameterLoadRequest(m_product.params());
    } catch (const AppError& e) {
        // The product's values cannot be loaded as they stand; weighing would count with the
        // scale's old parameters, so polling stays stopped until the operator exits.
        updateState(State::Stopped);
        setStatusLine(shortErrorText(e.message()));
        if (m_prompts)
            m_prompts->productNotLoadable(e);
        return false;
    }
    if (!m_link.isOpen()) {
        // Loaded once the port is open again (see queryTick).
        m_reloadDue = true;
        return true;
    }
    m_link.send(request);
    return true;
}

void WeighingSession::ProcessReply(int code, const QByteArray& payload, const QString& error)
{
    if (m_state == State::Closed)
        return;
    if (!error.isEmpty()) {
        setStatusLine(error);
        readingsNotCurrent();
        m_link.noteReplyError(error);
        if (m_state == State::AwaitingModel)
            sendWhileWaiting(ScaleCommands::modelQueryRequest());
        if (isReReading(m_state))
            sendWhileWaiting(ScaleCommands::parameterQueryRequest());
        return;
    }
    setStatusLine(QString());
    switch (code) {
    case ScaleCommands::ModelReply:
        // Acted on only while the model query is outstanding; a stray one changes nothing.
        if (m_state == State::AwaitingModel)
            modelReplyReceived(payload);
        return;
    case ScaleCommands::ParameterReplyCode:
        if (isReReading(m_state))
            parameterReplyReceived(payload);
        return;
    case ScaleCommands::ResultReply:
        // While the model or the parameters are asked for, the scale does not hold the
        // window's product yet: the reading is not used.
        if (m_state != State::Polling)
            break;
        resultReplyReceived(payload);
        return;
    case ScaleCommands::Acknowledgement:
        emit indicatorsChanged();
        break;
    case ScaleCommands::ErrorReply:
        setStatusLine(ScaleCommands::errorCodeText(ScaleCommands::decodeErrorReply(payload).value_or(0)));
        readingsNotCurrent();
        break;
    default:
        setStatusLine(kUnexpectedCode);
        readingsNotCurrent();
        break;
    }
    // A reply that does not end a wait: its query goes out again, so an error reply never leaves
    // the session waiting for an answer that will not come.
    if (m_state == State::AwaitingModel)
        sendWhileWaiting(ScaleCommands::modelQueryRequest());
    if (isReReading(m_state))
        sendWhileWaiting(ScaleCommands::parameterQueryRequest());
}

void WeighingSession::modelReplyReceived(const QByteArray& payload)
{
    const QString model = ScaleCommands::BuildModelName(payload);
    const std::optional<double> limit = m_context.models ? m_context.models->tareLimit(model) : std::nullopt;
    m_idleStatus.clear();
    if (!limit) {
        // Kept in the status line whenever there is nothing else to say.
        m_idleStatus = QStringLiteral("Модель весов %1 не найдена в списке известных моделей: масса тары не проверена.")
                           .arg(model);
        setStatusLine(m_idleStatus);
    } else if (tareAboveLimit(m_product.Tare, *limit)) {
        if (m_prompts)
            m_prompts->tareAboveLimit();
        m_product.Tare = QStringLiteral("0");
    }
    if (m_state != State::AwaitingModel)
        return; // closed while the warning was up
    m_reloadDue = false;
    updateState(State::LoadingParams);
    emit indicatorsChanged();
}

void WeighingSession::parameterReplyReceived(const QByteArray& payload)
{
    const std::optional<ParameterReply> reply = ScaleCommands::decodeParameterReply(payload);
    if (!reply)
        return;
    const bool asNew = m_state == State::ReReadingNew;
    m_product.takeOver(*reply, asNew);
    if (asNew)
        emit productChanged();
    updateState(State::LoadingParams);
    emit indicatorsChanged();
}

void WeighingSession::resultReplyReceived(const QByteArray& payload)
{
    const std::optional<WeighingReading> reading = ScaleCommands::decodeResultReply(payload);
    if (!reading)
        return;
    const WeighingState::Actions actions = m_reading.takeResult(*reading);
    if (actions.ParamsChanged) {
        paramsChangedOnScale();
        return;
    }
    if (reading->NewWeighing)
        m_writeFailureShown = false;
    if (actions.SingleBeep && soundOn())
        emit beep();
    if (actions.record == WeighingState::Record::NegativeMass) {
        setStatusLine(kNegativeMass);
    } else if (actions.record == WeighingState::Record::Write) {
        if (soundOn()) {
            emit beep();
            QThread::msleep(200);
            emit beep();
        }
        if (WriteJournalRow())
            m_reading.NewWeighingLatch = false;
    }
    if (actions.Refresh)
        emit indicatorsChanged();
}

void WeighingSession::paramsChangedOnScale()
{
    updateState(State::AskingOperator);
    if (!editWeightAllowed()) {
        if (m_prompts)
            m_prompts->paramsChangedLocked();
    } else {
        const ParamsAnswer answer = m_prompts ? m_prompts->paramsChanged() : ParamsAnswer::Keep;
        if (m_state == State::Closed)
            return;
        if (answer != ParamsAnswer::Keep) {
            updateState(answer == ParamsAnswer::TakeOver ? State::ReReadingChanges : State::ReReadingNew);
            sendWhileWaiting(ScaleCommands::parameterQueryRequest());
            FrameExchange::waitWhile([this] { return isReReading(m_state); });
        }
    }
    if (m_state == State::Closed)
        return;
    // The scale gets the session's parameters back: unchanged, taken over, or as a new product.
    updateState(State::LoadingParams);
    if (SendProductParams())
        updateState(State::Polling);
}

bool WeighingSession::WriteJournalRow()
{
    const QDateTime now = QDateTime::currentDateTime();
    ProtocolJournal::Row row;
    row.ProdCode = m_product.Code;
    row.OperDate = now.date();
    row.OperTime = ProtocolJournal::timeText(now.time());
    row.WeightTot = m_reading.Mass;
    row.WeightUR = m_product.PieceMassForScale;
    row.WeightUS = m_product.PieceMassShown;
    row.Quant = m_reading.Count;
    row.WeightAcc = m_product.Accuracy;
    row.OperType = m_operType;
    int logId = 0;
    try {
        logId = m_journal->insert(row);
    } catch (const AppError& e) {
        // The latch stays armed: the next final reading tries again. The operator is told at
        // once, in a box the first time and in the status line as long as it lasts.
        const QString text =
            QStringLiteral("Результат взвешивания не записан в журнал: %1").arg(shortErrorText(e.message()));
        setStatusLine(text);
        if (!m_writeFailureShown) {
            m_writeFailureShown = true;
            const State before = m_state;
            updateState(State::AskingOperator);
            if (m_prompts)
                m_prompts->journalWriteFailed(text);
            if (m_state == State::AskingOperator)
                updateState(before);
        }
        return false;
    }
    m_writeFailureShown = false;
    emit rowWritten(logId);
    return true;
}

void WeighingSession::readingsNotCurrent()
{
    // The mass and count on show are from an earlier reply: they must not pass for live values
    // while the scale is not heard. The next valid reading brings them back.
    if (!m_reading.ReadingValid)
        return;
    m_reading.ReadingValid = false;
    emit indicatorsChanged();
}

void WeighingSession::acquirePieceMass()
{
    if (m_state == State::Closed || m_state == State::Acquiring)
        return;
    const State before = m_state;
    updateState(State::Acquiring);
    QThread::msleep(500);
    QCoreApplication::processEvents();
    if (m_state != State::Acquiring)
        return; // closed meanwhile

    AcquiredPieceMass acquired;
    const bool ok = m_prompts && m_prompts->acquirePieceMass(acquired);
    if (m_state != State::Acquiring)
        return;
    if (ok) {
        m_product.PieceMassShown = acquired.Shown;
        m_product.PieceMass = strToFloatDef(acquired.ForScale, 0);
        m_product.PieceMassForScale = acquired.ForScale;
        m_product.Accuracy = acquired.Accuracy;
    }

    // The dialog closed the port; the session takes the link back.
    bool portOpen = true;
    try {
        m_link.reopen();
    } catch (const AppError& e) {
        // The next tick tries again and then loads the product (see ensurePort).
        setStatusLine(shortErrorText(e.message()));
        portOpen = false;
    }
    switch (before) {
    case State::AwaitingModel:
        // The model wait below goes on; the piece mass goes to the scale after the model reply.
        updateState(State::AwaitingModel);
        m_pollTimer->start();
        sendWhileWaiting(ScaleCommands::modelQueryRequest());
        return;
    case State::ReReadingChanges:
    case State::ReReadingNew:
        updateState(before);
        sendWhileWaiting(ScaleCommands::parameterQueryRequest());
        return;
    default:
        break;
    }
    if (ok && portOpen) {
        updateState(State::LoadingParams);
        if (!SendProductParams())
            return;
    } else if (before == State::Stopped) {
        // Nothing new to load: the product still cannot go to the scale.
        updateState(State::Stopped);
        return;
    }
    updateState(State::Polling);
}
