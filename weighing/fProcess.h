#pragma once

#include "weighing/ProtocolJournal.h"
#include "weighing/WeighingProduct.h"
#include "weighing/WeighingState.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class KeyPreview;
class ProtocolListModel;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPainter;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;
class SnapshotModel;
class StatusPanel;
class TfrmParamsChanged;
class TfrmUnitW;
struct AppContext;

// The weighing window: drives the scale for the catalogue's current product, shows its
// readings and writes every new final result to Protocol.DBF.
//
// Waits and re-entrancy. The window waits for the model reply (in tmrQueryTimer) and for the
// re-read after a parameters-changed report (in the reply handler) in loops of a 50 ms sleep
// and processEvents, so the replies arrive in nested calls:
//
//   exec ─► tmrQueryTimer ─► waitWhile(model wait) ─► processEvents ─► reply 130 ─► wait ends
//   exec ─► reply 132 (params changed) ─► TfrmParamsChanged ─► waitWhile(re-read) ─► reply 131
//
// Every wait also ends when the window closes (m_open off): Exit inside a wait closes the
// window at once, and the code after each wait checks m_open before it touches the link again.
// tmrQuery is stopped during each wait so that no poll runs inside it.
class TfrmProcess : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProcess(AppContext& context, QWidget* parent = nullptr);
    ~TfrmProcess() override;

    // The program's single instances of the two dialogs the window opens; without them the
    // window makes its own.
    void SetDialogs(TfrmParamsChanged* paramsChanged, TfrmUnitW* unitW);

    // Opens the window modally for the catalogue's current product (or in test mode for none)
    // and returns when it closes. OperType: 1 "Приход", 2 "Расход". A normal weighing is not
    // opened on an empty catalogue (a warning says why). When the port cannot be opened, or the
    // journal cannot be read, AppError is thrown and the window does not open.
    void StartWeighing(bool TestMode, int OperType);

    // State, for the windows around it and for tests.
    bool TestMode() const { return m_state.TestMode; }
    int OperType() const { return m_operType; }
    const WeighingProduct& Product() const { return m_product; }
    const WeighingState& State() const { return m_state; }
    bool ModelWait() const { return m_modelWait; }
    int ReRead() const { return m_reRead; }
    int NextLogId() const { return m_journal ? m_journal->NextLogId() : 0; }
    QString StatusLine() const { return m_statusLine; }
    QColor LampColour() const { return m_lampColour; }

    // The reply handler while ExchangeMode is 2.
    void ProcessReply(int code, const QByteArray& payload, const QString& error);

    // Handlers, public so that the keys, timers and tests reach them.
    void FormCreate();
    void tmrQueryTimer();
    void btnGetUWeightClick();
    void btnCancelWeightClick();
    void btnExitClick();
    void FormKeyDown(QKeyEvent* event);
    void sbBottomDrawPanel(QPainter& painter, const QRect& rect);

    // Controls.
    QGroupBox* grpParams;
    QTableWidget* valParams;
    QGroupBox* grpIndicator;
    QLabel* pnlIWeight;
    QLabel* pnlIUWeight;
    QLabel* pnlIQuant;
    QLabel* imgNew;
    QGroupBox* grpControl;
    QPushButton* btnGetUWeight;
    QPushButton* btnCancelWeight;
    QPushButton* btnExit;
    QGroupBox* grpLog;
    QTableView* dbgLog;
    QTableView* dbgLogView; // the list's view: the same table
    SnapshotModel* qryProtocol;
    ProtocolListModel* dsProtocol;
    QWidget* sbBottom;
    StatusPanel* sbBottomPanel0;
    StatusPanel* sbBottomPanel1;
    QTimer* tmrQuery;
    QTimer* tmrReconnect;

public slots:
    void done(int result) override;
    // The window manager's close request is Exit.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormClose();
    void SendProductParams(bool* sent = nullptr);
    void RefreshIndicators();
    // A poll got no valid reading: the mass and count are cleared.
    void ReadingsNotCurrent();
    bool WriteJournalRow();
    void ReloadJournal(bool selectNewest);
    void ModelReplyReceived(const QByteArray& payload);
    void ParameterReplyReceived(const QByteArray& payload);
    void ResultReplyReceived(const QByteArray& payload);
    void ParamsChangedOnScale();
    void SetStatusLine(const QString& text);
    void fitStatusLine();
    void ShowParams();
    // The port after the device vanished or a dialog closed it: opened again with the stored
    // settings; false with the reason in the status line when that fails.
    bool EnsurePort();
    // Sends the query a wait is waiting for, or, with the port gone, tries again later.
    void SendWhileWaiting(const QByteArray& request);
    void tmrReconnectTimer();
    TfrmParamsChanged* ParamsChangedDialog();
    TfrmUnitW* PieceMassDialog();
    bool SoundOn() const;
    bool EditWeightAllowed() const;

    AppContext& m_context;
    std::unique_ptr<ProtocolJournal> m_journal;
    WeighingProduct m_product;
    WeighingState m_state;
    int m_operType = 2;
    bool m_open = false; // between StartWeighing and the close
    bool m_modelWait = false;
    int m_reRead = 0;
    bool m_exitRequested = false;
    bool m_reconnected = false; // the port was opened again: load the product again
    bool m_acquiring = false; // the piece-mass acquisition is running
    bool m_writeFailureShown = false; // the box for a failed journal write was shown for this result
    QString m_linkFailure; // why the port closed itself, shown while it cannot be opened again
    QString m_statusLine;
    QString m_idleStatus; // what the status line shows when a reply clears it (an unknown model)
    QColor m_lampColour;
    QPointer<TfrmParamsChanged> m_frmParamsChanged;
    QPointer<TfrmUnitW> m_frmUnitW;
    KeyPreview* m_keyPreview;
};
