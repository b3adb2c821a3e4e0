#pragma once

#include "weighing/AcquiredPieceMass.h"
#include "weighing/ProtocolJournal.h"
#include "weighing/ScaleLink.h"
#include "weighing/WeighingProduct.h"
#include "weighing/WeighingState.h"

#include <QObject>
#include <QString>
#include <memory>

class AppError;
class QTimer;
struct AppContext;

// The weighing conversation with the scale for one opening of the weighing window: the model
// query and the tare check, the parameter load, the result polls every 600 ms, the journal rows,
// the re-read after a change on the scale's keyboard, the piece-mass acquisition and a device
// that goes away and comes back. It owns the link (ExchangeMode 2) and the poll timer and tells
// the window what happened through its signals; where the operator must answer, it asks through
// Prompts, which the window implements.
//
// States of one opening (updateState() is the one place that changes it and runs the timers):
//
//   Closed ─start()─► AwaitingModel ─model reply─► LoadingParams ─load sent─► Polling
//   Closed ─start() in test mode─► Polling
//   Polling ─port opened again after the device went─► AwaitingModel (at the next tick)
//   Polling ─parameters changed on the scale─► AskingOperator ─kept─► LoadingParams
//   AskingOperator ─taken over─► ReReadingChanges / ReReadingNew ─reply 131─► LoadingParams
//   any open state ─F6─► Acquiring ─► back where it was, or LoadingParams when a piece mass came
//   LoadingParams ─a load that cannot be built─► Stopped;  any ─close()─► Closed
//
// Waits and re-entrancy. The model wait (in queryTick) and the re-read wait (after the operator's
// answer) loop on a 50 ms sleep and processEvents, so the replies arrive in nested calls:
//
//   exec ─► queryTick ─► waitWhile(AwaitingModel) ─► processEvents ─► reply 130 ─► LoadingParams
//   exec ─► reply 132 (params changed) ─► Prompts ─► waitWhile(ReReading) ─► reply 131
//
// Every wait ends when the state leaves the one it waits in, and close() leaves every state, so
// Exit inside a wait ends it at once; the code after each wait checks the state before it
// touches the link again. The poll timer is stopped while a wait runs, so no poll runs inside it.
class WeighingSession : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Closed, // no opening, or the window closed: nothing is sent, replies are ignored
        AwaitingModel, // the model query is outstanding
        LoadingParams, // the model or the re-read parameters are in: the product goes to the scale
        Polling, // a result query every tick
        AskingOperator, // the parameters changed on the scale, or a box is up: no polls
        ReReadingChanges, // the parameter query is outstanding: take over the scale's values
        ReReadingNew, // the same, as a product that is not in the catalogue
        Acquiring, // the piece-mass dialog holds the link
        Stopped, // the product cannot be loaded as it stands: no polls until the window closes
    };
    Q_ENUM(State)

    // The operator's answer to a change of the parameters on the scale's keyboard.
    enum class ParamsAnswer { Keep, TakeOver, AsNewProduct };

    // What the session asks of the operator (message boxes and dialogs, implemented by the window).
    class Prompts
    {
    public:
        virtual ~Prompts() = default;
        // The product's tare is above the connected model's limit; tare 0 is loaded instead.
        virtual void tareAboveLimit() = 0;
        // The parameters were changed on the scale and the operator may not take them over.
        virtual void paramsChangedLocked() = 0;
        virtual ParamsAnswer paramsChanged() = 0;
        // A final result could not be written (shown once per result; the status line keeps it).
        virtual void journalWriteFailed(const QString& text) = 0;
        // The product's values cannot be loaded into the scale.
        virtual void productNotLoadable(const AppError& error) = 0;
        // Runs the piece-mass dialog; true with the piece mass when the operator saved one.
        virtual bool acquirePieceMass(AcquiredPieceMass& acquired) = 0;
    };

    explicit WeighingSession(AppContext& context, QObject* parent = nullptr);
    ~WeighingSession() override;

    // Without prompts every box is taken as seen, a parameters change is answered Keep and no
    // piece mass is acquired.
    void setPrompts(Prompts* prompts) { m_prompts = prompts; }

    // The opening, in three steps so that the window can fill itself in between. openLink()
    // opens the port (throws AppError). prepare() resets the state and, outside test mode, takes
    // the product and opens the journal (throws AppError; then abandon() gives the port back).
    // start() enters the first state and starts the polls.
    void openLink();
    void prepare(bool testMode, int operType, const WeighingProduct& product);
    void start();
    // Gives the port back at once after a failed opening.
    void abandon();
    // Ends the opening: every wait ends, the polls stop, the line is drained and the port closed.
    void close();

    State state() const { return m_state; }
    bool isOpen() const { return m_state != State::Closed; }
    bool testMode() const { return m_reading.TestMode; }
    int operType() const { return m_operType; }
    bool modelWait() const { return m_state == State::AwaitingModel; }
    // 0 no re-read, 1 taking over the scale's changes, 2 taking them over as a new product.
    int reRead() const;
    const WeighingProduct& product() const { return m_product; }
    const WeighingState& reading() const { return m_reading; }
    int nextLogId() const { return m_journal ? m_journal->nextLogId() : 0; }
    ProtocolJournal* journal() const { return m_journal.get(); }
    QString statusLine() const { return m_statusLine; }
    // Shows a text in the status line; an empty text gives back what stands there when nothing
    // is to be said.
    void setStatusLine(const QString& text);

    QTimer* pollTimer() const { return m_pollTimer; }
    QTimer* reconnectTimer() const { return m_reconnectTimer; }

    // One tick of the poll timer.
    void queryTick();
    // The reply handler while ExchangeMode is 2.
    void ProcessReply(int code, const QByteArray& payload, const QString& error);
    // The piece-mass acquisition during a weighing; the product goes to the scale when one came.
    void acquirePieceMass();

signals:
    void stateChanged(WeighingSession::State state);
    // The status line's text changed (it is never cleared to less than an unknown model's note).
    void statusLineChanged(const QString& text);
    // The reading, the latch or the piece mass shown changed.
    void indicatorsChanged();
    // The product's code and name changed (taken over from the scale as a new product).
    void productChanged();
    // A journal row was written: the journal list is read again.
    void rowWritten(int logId);
    void beep();

private:
    void updateState(State next);
    bool ensurePort();
    void sendWhileWaiting(const QByteArray& request);
    void reconnectTick();
    bool SendProductParams();
    bool WriteJournalRow();
    void readingsNotCurrent();
    void modelReplyReceived(const QByteArray& payload);
    void parameterReplyReceived(const QByteArray& payload);
    void resultReplyReceived(const QByteArray& payload);
    void paramsChangedOnScale();
    bool soundOn() const;
    bool editWeightAllowed() const;

    AppContext& m_context;
    ScaleLink m_link;
    Prompts* m_prompts = nullptr;
    std::unique_ptr<ProtocolJournal> m_journal;
    WeighingProduct m_product;
    WeighingState m_reading;
    int m_operType = 2;
    State m_state = State::Closed;
    // The port was opened again (the scale may have been exchanged meanwhile): the next tick asks
    // for the model and loads the product again, as at the opening.
    bool m_reloadDue = false;
    bool m_writeFailureShown = false; // the box for a failed journal write was shown for this result
    QString m_statusLine;
    QString m_idleStatus; // what the status line shows when a reply clears it (an unknown model)
    QTimer* m_pollTimer;
    QTimer* m_reconnectTimer;
};
