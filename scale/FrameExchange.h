#pragma once

#include "scale/ConnectionSettings.h"
#include "scale/SerialPort.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class IniFile;

// The request and reply exchange with the scale over the serial port comWeights. The main
// window owns the one instance; the windows that talk to the scale reach it through AppContext.
//
// One timer, tmrComTimeOut, serves both the reply timeout and the gap that ends a reply:
//
//   SendFrame ──► [timer: ReplyTimeout] ──byte──► [timer: 200 ms] ──byte──► [timer: 200 ms] ...
//                        │ expiry                      │ expiry (line silent)
//                        ▼                             ▼
//                  ProcessReply (empty: "Нет ответа")  ProcessReply ──► handler of ExchangeMode
//
// A line that never falls silent (a reply sent one byte at a time, noise) must still end each
// reply: a reply also ends ReplyTimeout + 200 ms after its request (or after its first byte when
// nothing was asked), and is then checked like any other. The window polls every 600 ms, so each
// poll is answered, with a reading or an error, before the next goes out. Bytes still unread when
// a request goes out came before it and cannot be its reply: they are dropped. At most
// MaxReplyBytes are kept of one reply.
//
// Re-entrancy: comWeightsRxChar lets pending events run after reading, and the windows wait
// for a reply in loops of a 50 ms sleep and processEvents (waitWhile). So reply handlers run
// nested inside a window's wait, and a handler may call SendFrame at once:
//
//   window handler ─► waitWhile(modelWait) ─► processEvents ─► tmrComTimeOutTimer
//                                                   └─► ProcessReply ─► handler(130) clears modelWait
//
// Every wait must also end when its window closes, so a silent scale never holds the program.
// Everything runs on the user-interface thread; nothing is locked.
class FrameExchange : public QObject
{
    Q_OBJECT
public:
    // Who calls comWeightsRxChar: the port (bytes arrived) or the timer (the reply is complete).
    enum class Sender { Port, Timer };

    // The receivers of replies named by ExchangeMode.
    enum Mode { Nobody = 0, ConnectionDialog = 1, Weighing = 2, PieceMass = 3 };

    // A window's reply handler: the reply code (0 to 255), the payload and an error text that is
    // empty only for a valid reply.
    using ReplyHandler = std::function<void(int code, const QByteArray& payload, const QString& error)>;

    static constexpr int InterByteGap = 200;
    static constexpr int WaitStep = 50;
    static constexpr int MaxReplyBytes = 1024;

    // With the machine's serial port.
    explicit FrameExchange(QObject* parent = nullptr);
    // With a given port (it becomes a child of the exchange).
    explicit FrameExchange(SerialPort* port, QObject* parent = nullptr);
    ~FrameExchange() override;

    SerialPort& comWeights() { return *m_port; }
    const QTimer& tmrComTimeOut() const { return m_timer; }

    int ExchangeMode() const { return m_exchangeMode; }
    int ReplyTimeout() const { return m_replyTimeout; }
    QByteArray ReceivedBytes() const { return m_receivedBytes; }

    // The exchange log: LogPrefix + "_COMOut.log" and LogPrefix + "_COMIn.log".
    void setExchangeLog(bool on, const QString& logPrefix);
    bool ExchangeLogOn() const { return m_exchangeLogOn; }
    QString LogPrefix() const { return m_logPrefix; }

    // Names the handler for one mode. The handler is dropped when the receiver is destroyed.
    void setReplyHandler(int mode, QObject* receiver, ReplyHandler handler);

    // Mode 1 sets ReplyTimeout to 2000 ms, modes 2 and 3 to 300 ms, others leave it unchanged.
    void SetExchangeMode(int mode);

    // Sends a request (the frame without its checksum) and starts the reply timer. The reply
    // arrives later through the handler of ExchangeMode. A port that closed itself because the
    // device vanished, or a write that fails, reaches the handler as an error text when the
    // timer expires; a port that was never opened throws AppError.
    void SendFrame(const QByteArray& request);

    // The handler of bytes arriving (Sender::Port) and of the timer's expiry (Sender::Timer).
    // Called with Sender::Timer by a window, it ends the pending exchange at once (the drain).
    void comWeightsRxChar(Sender sender);
    void tmrComTimeOutTimer();

    // Loops on a 50 ms sleep and processEvents while the condition holds. The condition must also
    // turn false when the waiting window closes. Returns at once when it is false.
    static void waitWhile(const std::function<bool()>& condition);

    // The drain of a closing weighing window or piece-mass dialog: waits the given time without
    // processing events, then ends the pending exchange (handing it to ExchangeMode's handler,
    // nobody once the mode is 0).
    void drain(int waitMs = 500);

    // Closes the port (when open) and configures and opens it with the six texts of the
    // connection settings; a text that matches none of its setting leaves that setting as the
    // port had it. A failure to open throws AppError "Unable to open com port (win error code: N)".
    void ApplyPortSettings(const ConnectionSettings& settings);
    // ApplyPortSettings with the section "Connection" of the settings file.
    void OpenPortFromSettings(const IniFile& settingsFile);

    // Closes the port and abandons any pending exchange: the timer stops and the bytes received
    // so far are dropped, so nothing of it reaches a later window.
    void closePort();

signals:
    // An exchange log line could not be written ("Ошибка записи log-файла."); the main window
    // shows it in an error box. The exchange goes on.
    void logWriteFailed(const QString& message);

private:
    struct Receiver
    {
        QPointer<QObject> owner;
        ReplyHandler handler;
    };

    void ProcessReply();
    void deliver(int code, const QByteArray& payload, const QString& error);
    void writeLog(const QString& suffix, const QByteArray& bytes);
    void onPortFailed(const QString& message);

    SerialPort* m_port;
    QTimer m_timer;
    int m_exchangeMode = 0;
    int m_replyTimeout = 2000;
    QByteArray m_receivedBytes;
    // When the reply being received ends at the latest; inactive (Forever) between replies.
    QDeadlineTimer m_replyEnd {QDeadlineTimer::Forever};
    bool m_exchangeLogOn = false;
    QString m_logPrefix;
    // A failure of the link itself (device vanished, write failed) that the next expiry reports
    // instead of the no-reply text.
    QString m_pendingError;
    std::map<int, Receiver> m_receivers;
};
