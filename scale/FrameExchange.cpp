/*
 * Runs request/reply exchanges with the scale over a serial port. SendFrame appends the checksum,
 * writes the frame and arms a single-shot timer for the reply timeout. Arriving bytes are
 * gathered, and each arrival rearms the timer for at most one inter-byte gap. When the timer
 * fires, ProcessReply checks what arrived and passes the code, payload and error to the handler
 * registered for the current exchange mode. A port failure or a closed port is kept as a pending
 * error and delivered through the same handler when the reply is due. m_replyEnd is the latest
 * time a reply may still end; Forever means no reply is awaited.
 */
#include "scale/FrameExchange.h"

#include "app/AppError.h"
#include "app/IniFile.h"
#include "scale/ExchangeLog.h"
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"
#include "scale/SystemSerialPort.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

FrameExchange::FrameExchange(QObject* parent) : FrameExchange(new SystemSerialPort, parent) { }

FrameExchange::FrameExchange(SerialPort* port, QObject* parent) : QObject(parent), m_port(port)
{
    // Parenting the port makes it deleted with this object.
    m_port->setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // the reply timeout and the gap are part of the protocol
    connect(&m_timer, &QTimer::timeout, this, &FrameExchange::tmrComTimeOutTimer);
    connect(m_port, &SerialPort::bytesArrived, this, [this] { comWeightsRxChar(Sender::Port); });
    connect(m_port, &SerialPort::failed, this, &FrameExchange::onPortFailed);
}

FrameExchange::~FrameExchange()
{
    m_timer.stop();
    // The port is deleted later as a child. Disconnecting first keeps its signals from reaching
    // this object while it is being destroyed.
    disconnect(m_port, nullptr, this, nullptr);
}

void FrameExchange::setExchangeLog(bool on, const QString& logPrefix)
{
    m_exchangeLogOn = on;
    m_logPrefix = logPrefix;
}

void FrameExchange::setReplyHandler(int mode, QObject* receiver, ReplyHandler handler)
{
    // There is one handler per mode; registering again for a mode replaces the earlier one.
    // deliver drops the entry once its owner is gone.
    m_receivers[mode] = Receiver {receiver, std::move(handler)};
}

// Any other mode keeps the previous timeout.
void FrameExchange::SetExchangeMode(int mode)
{
    m_exchangeMode = mode;
    if (mode == ConnectionDialog)
        m_replyTimeout = 2000;
    else if (mode == Weighing || mode == PieceMass)
        m_replyTimeout = 300;
}

void FrameExchange::SendFrame(const QByteArray& request)
{
    QByteArray frame = request;
    // The checksum covers the request bytes only and becomes the last byte of the frame.
    frame.append(char(ScaleFrame::FrameChecksum(request)));
    m_pendingError.clear();
    // Bytes that came before the request cannot be its reply.
    m_receivedBytes.clear();
    if (!m_port->isOpen()) {
        if (m_port->failure().isEmpty())
            throw AppError(QStringLiteral("COM-порт не открыт."));
        // The device vanished: the asking window hears it when the reply would be due.
        m_pendingError = m_port->failure();
    } else {
        m_port->discardInput();
        try {
            m_port->write(frame);
            if (m_exchangeLogOn)
                writeLog(ExchangeLog::OutSuffix, frame);
        } catch (const AppError& e) {
            m_pendingError = m_port->failure().isEmpty() ? e.message() : m_port->failure();
        }
    }
    // The timer is armed even when nothing was written, so a pending error reaches the handler at
    // the time the reply would have been due.
    m_timer.start(m_replyTimeout);
    // A reply may still be arriving up to one gap after the timeout.
    m_replyEnd = QDeadlineTimer(m_replyTimeout + InterByteGap, Qt::PreciseTimer);
}

void FrameExchange::comWeightsRxChar(Sender sender)
{
    if (!m_port->isOpen()) {
        m_port->discardInput();
        if (sender == Sender::Timer) {
            // Nothing can arrive on a closed port: end the exchange instead of letting the
            // timer expire again and again.
            m_timer.stop();
            m_receivedBytes.clear();
            m_replyEnd = QDeadlineTimer(QDeadlineTimer::Forever);
            const QString error = std::exchange(m_pendingError, QString());
            if (!error.isEmpty())
                deliver(0, {}, error);
        }
        return;
    }
    if (sender == Sender::Timer)
        m_timer.stop();

    const qint64 waiting = m_port->bytesWaiting();
    if (waiting > 0) {
        const QByteArray bytes = m_port->read(waiting);
        // Bytes beyond MaxReplyBytes are dropped. Once the buffer is full, left(0) adds nothing.
        m_receivedBytes.append(bytes.left(std::max<qsizetype>(0, MaxReplyBytes - m_receivedBytes.size())));
    }

    if (sender == Sender::Port) {
        if (m_receivedBytes.isEmpty())
            return;
        if (m_replyEnd.isForever()) // bytes nobody asked for: a reply of their own
            m_replyEnd = QDeadlineTimer(m_replyTimeout + InterByteGap, Qt::PreciseTimer);
        // The timer waits one gap at most, and never past m_replyEnd. An expired deadline gives 0,
        // and the reply is then processed at once.
        m_timer.start(int(std::clamp<qint64>(m_replyEnd.remainingTime(), 0, InterByteGap)));
        QCoreApplication::processEvents();
        return;
    }
    ProcessReply();
}

void FrameExchange::tmrComTimeOutTimer()
{
    comWeightsRxChar(Sender::Timer);
}

void FrameExchange::ProcessReply()
{
    if (m_exchangeLogOn)
        writeLog(ExchangeLog::InSuffix, m_receivedBytes);
    // The buffer is emptied before the handler runs, so a SendFrame called from the handler starts
    // clean.
    const QByteArray received = std::exchange(m_receivedBytes, QByteArray());
    m_replyEnd = QDeadlineTimer(QDeadlineTimer::Forever);
    ScaleFrame::CheckedReply reply = ScaleFrame::checkReply(received);
    const QString pending = std::exchange(m_pendingError, QString());
    // The pending error is used only when nothing arrived; received bytes are checked instead.
    if (received.isEmpty() && !pending.isEmpty())
        reply.error = pending;
    // The layout is checked only for a frame that passed checkReply.
    if (reply.error.isEmpty())
        reply.error = ScaleCommands::replyLayoutError(reply.code, reply.payload);
    deliver(reply.code, reply.payload, reply.error);
}

void FrameExchange::deliver(int code, const QByteArray& payload, const QString& error)
{
    const auto it = m_receivers.find(m_exchangeMode);
    if (it == m_receivers.end())
        return;
    // When the handler's owner is gone, its entry is removed and nothing is delivered.
    if (it->second.owner.isNull()) {
        m_receivers.erase(it);
        return;
    }
    // A copy: the handler may replace itself.
    const ReplyHandler handler = it->second.handler;
    if (handler)
        handler(code, payload, error);
}

void FrameExchange::writeLog(const QString& suffix, const QByteArray& bytes)
{
    if (!ExchangeLog::WriteLogBytes(m_logPrefix + suffix, bytes))
        emit logWriteFailed(ExchangeLog::WriteErrorText);
}

void FrameExchange::waitWhile(const std::function<bool()>& condition)
{
    // Polls every WaitStep milliseconds and processes events, so timer and port signals, and with
    // them replies, can arrive during the wait.
    while (condition()) {
        QThread::msleep(WaitStep);
        QCoreApplication::processEvents();
    }
}

void FrameExchange::drain(int waitMs)
{
    // Bytes arriving meanwhile wait in the port; events are deliberately not processed.
    if (waitMs > 0)
        QThread::msleep(waitMs);
    // Takes the timer path: whatever waits in the port is processed as the reply now.
    comWeightsRxChar(Sender::Timer);
}

void FrameExchange::ApplyPortSettings(const ConnectionSettings& settings)
{
    // closePort resets the exchange state, so any reply in progress is dropped before the port
    // reopens.
    closePort();
    m_port->open(settings.applyTo(m_port->lineSettings()));
}

void FrameExchange::OpenPortFromSettings(const IniFile& settingsFile)
{
    ApplyPortSettings(ConnectionSettings::read(settingsFile));
}

void FrameExchange::closePort()
{
    m_timer.stop();
    m_receivedBytes.clear();
    m_replyEnd = QDeadlineTimer(QDeadlineTimer::Forever);
    m_pendingError.clear();
    m_port->close();
}

void FrameExchange::onPortFailed(const QString& message)
{
    // The port has closed itself; what was being received is lost. Tell the window that waits
    // (or the next one to ask) through its reply handler, outside the port's own signal.
    m_receivedBytes.clear();
    m_replyEnd = QDeadlineTimer(QDeadlineTimer::Forever);
    m_pendingError = message;
    // A zero-delay timer defers delivery to the event loop, where comWeightsRxChar finds the port
    // closed and hands the error on.
    m_timer.start(0);
}
