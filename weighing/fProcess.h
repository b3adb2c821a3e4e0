#pragma once

#include "weighing/WeighingSession.h"

#include <QDialog>
#include <QPointer>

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

// The weighing window: shows the readings of the weighing session (weighing/WeighingSession.h),
// which holds the conversation with the scale, and the journal rows it writes. The window's
// handlers are thin calls into the session; the session asks the operator through the window's
// message boxes and dialogs (WeighingSession::Prompts).
class TfrmProcess : public QDialog, private WeighingSession::Prompts
{
    Q_OBJECT

public:
    explicit TfrmProcess(AppContext& context, QWidget* parent = nullptr);
    ~TfrmProcess() override;

    // The program's single instances of the two dialogs the window opens; without them the
    // window makes its own.
    void setDialogs(TfrmParamsChanged* paramsChanged, TfrmUnitW* unitW);

    // Opens the window modally for the catalogue's current product (or in test mode for none)
    // and returns when it closes. OperType: 1 "Приход", 2 "Расход". A normal weighing is not
    // opened on an empty catalogue (a warning says why). When the port cannot be opened, or the
    // journal cannot be read, AppError is thrown and the window does not open.
    void StartWeighing(bool TestMode, int OperType);

    // State, for the windows around it and for tests.
    WeighingSession& session() { return *m_session; }
    bool testMode() const { return m_session->testMode(); }
    int operType() const { return m_session->operType(); }
    const WeighingProduct& product() const { return m_session->product(); }
    const WeighingState& weighingState() const { return m_session->reading(); }
    bool modelWait() const { return m_session->modelWait(); }
    int reRead() const { return m_session->reRead(); }
    int nextLogId() const { return m_session->nextLogId(); }
    QString statusLine() const { return m_session->statusLine(); }
    QColor lampColour() const { return m_lampColour; }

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
    QTimer* tmrQuery; // the session's poll timer
    QTimer* tmrReconnect; // the session's timer for a port that went away during a wait

public slots:
    void done(int result) override;
    // The window manager's close request is Exit.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // WeighingSession::Prompts.
    void tareAboveLimit() override;
    void paramsChangedLocked() override;
    WeighingSession::ParamsAnswer paramsChanged() override;
    void journalWriteFailed(const QString& text) override;
    void productNotLoadable(const AppError& error) override;
    bool acquirePieceMass(AcquiredPieceMass& acquired) override;

    void FormClose();
    void RefreshIndicators();
    void reloadJournal(bool selectNewest);
    void statusLineChanged();
    void fitStatusLine();
    void showParams();
    TfrmParamsChanged* paramsChangedDialog();
    TfrmUnitW* pieceMassDialog();
    bool editWeightAllowed() const;

    AppContext& m_context;
    WeighingSession* m_session;
    QColor m_lampColour;
    QPointer<TfrmParamsChanged> m_frmParamsChanged;
    QPointer<TfrmUnitW> m_frmUnitW;
    KeyPreview* m_keyPreview;
};
