/*
 * Binds one window's mode to the shared FrameExchange in AppContext. open() installs the reply
 * handler and takes the exchange. reopen() and ensurePort() open the port again from the stored
 * settings, and close() hands the exchange to Nobody before closing the port. m_linkFailure
 * carries the reason a port closed itself from noteReplyError() to ensurePort(), and open() and
 * ensurePort() clear it once the port opens.
 */
#include "weighing/ScaleLink.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "weighing/ShortErrorText.h"

ScaleLink::ScaleLink(AppContext& context, FrameExchange::Mode mode) : m_context(context), m_mode(mode) { }

bool ScaleLink::isOpen() const
{
    return m_context.exchange->comWeights().isOpen();
}

void ScaleLink::open(QObject* receiver, FrameExchange::ReplyHandler handler)
{
    FrameExchange& exchange = *m_context.exchange;
    exchange.OpenPortFromSettings(*m_context.SettingsFile);
    // Installed at each opening, so the one window that asks is the one that hears.
    exchange.setReplyHandler(m_mode, receiver, std::move(handler));
    exchange.SetExchangeMode(m_mode);
    m_linkFailure.clear();
}

void ScaleLink::reopen()
{
    FrameExchange& exchange = *m_context.exchange;
    try {
        exchange.OpenPortFromSettings(*m_context.SettingsFile);
    } catch (const AppError&) {
        exchange.SetExchangeMode(m_mode);
        throw;
    }
    exchange.SetExchangeMode(m_mode);
}

bool ScaleLink::ensurePort(QString& failure)
{
    FrameExchange& exchange = *m_context.exchange;
    // An open port needs nothing, and the exchange mode is left as it stands.
    if (exchange.comWeights().isOpen())
        return true;
    try {
        exchange.OpenPortFromSettings(*m_context.SettingsFile);
    } catch (const AppError& e) {
        // While the device stays away, the reason it went is the more useful text.
        failure = m_linkFailure.isEmpty() ? shortErrorText(e.message()) : m_linkFailure;
        return false;
    }
    exchange.SetExchangeMode(m_mode);
    m_linkFailure.clear();
    return true;
}

void ScaleLink::noteReplyError(const QString& error)
{
    // The text is kept only when the port is already closed; errors while it is still open leave
    // the earlier reason in place.
    if (!isOpen())
        m_linkFailure = error;
}

void ScaleLink::send(const QByteArray& request)
{
    m_context.exchange->SendFrame(request);
}

void ScaleLink::close(int drainMs)
{
    FrameExchange& exchange = *m_context.exchange;
    // The mode goes to Nobody before draining, so no window's mode stays set while the line drains
    // and closes.
    exchange.SetExchangeMode(FrameExchange::Nobody);
    if (drainMs > 0)
        exchange.drain(drainMs);
    exchange.closePort();
}
