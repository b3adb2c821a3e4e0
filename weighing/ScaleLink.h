#pragma once

#include "scale/FrameExchange.h"

#include <QString>

struct AppContext;
class QObject;

// The serial port as one of the windows that talk to the scale holds it while it is open: opened
// with the stored settings, named as the receiver of replies, opened again after the device went
// away and given back (drained and closed) at the end. The weighing session and the piece-mass
// dialog both hold their link through it.
class ScaleLink
{
public:
    ScaleLink(AppContext& context, FrameExchange::Mode mode);

    FrameExchange::Mode mode() const { return m_mode; }
    bool isOpen() const;

    // Opens the port with the stored settings, installs the reply handler and takes the exchange.
    // Throws AppError when the port cannot be opened; nothing is then taken.
    void open(QObject* receiver, FrameExchange::ReplyHandler handler);
    // Opens the port again after another window closed it, and takes the exchange back; the
    // handler installed by open() still stands. Throws AppError when the port cannot be opened,
    // with the exchange taken all the same, so the next ensurePort() only has to open the port.
    void reopen();

    // The port after the device vanished: opened again with the stored settings. True when it is
    // open (again); false with what to tell the operator in `failure`: why the port closed itself
    // when that is known, otherwise why it cannot be opened.
    bool ensurePort(QString& failure);
    // A reply handler got an error text: when the port closed itself, that text is the reason
    // kept for ensurePort().
    void noteReplyError(const QString& error);

    void send(const QByteArray& request);

    // Gives the link back: ExchangeMode 0, the line drained for `drainMs` and the port closed.
    // With drainMs 0 the pending exchange is abandoned without waiting.
    void close(int drainMs);

private:
    AppContext& m_context;
    FrameExchange::Mode m_mode;
    QString m_linkFailure; // why the port closed itself, shown while it cannot be opened again
};
