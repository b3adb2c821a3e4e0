#pragma once

#include "weighing/AcquiredPieceMass.h"
#include "weighing/PieceMassState.h"
#include "weighing/ScaleLink.h"

#include <QColor>
#include <QDialog>

class KeyPreview;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
struct AppContext;

// The piece-mass dialog "Получение массы штуки": reads the mass of one piece that the scale
// holds, with its accuracy, and hands it to the caller. Created once at start-up and reused:
// what it last received stays until the next reply of its kind.
class TfrmUnitW : public QDialog
{
    Q_OBJECT

public:
    enum Result { SaveResult = 1, CancelResult = 2 };

    explicit TfrmUnitW(AppContext& context, QWidget* parent = nullptr);

    // Opens the port with the stored settings, polls the scale and shows the dialog modally.
    // On "Сохранить" accepted by the checks: true, with the piece mass for the scale, as shown
    // and its accuracy in `result`. Otherwise false and `result` untouched. When the port cannot
    // be opened the error goes to the error hook, the dialog does not open and false is returned.
    // The port is closed again when it returns: a caller that goes on talking to the scale opens
    // it again.
    bool AcquirePieceMass(AcquiredPieceMass& result);

    const PieceMassState& pieceMassState() const { return m_state; }
    QColor lampColour() const { return m_lampColour; }
    QColor windowColour() const;

    // The reply handler while ExchangeMode is 3.
    void showReply(int code, const QByteArray& payload, const QString& error);

    // Handlers, public so that tests drive them as the timers and keys do.
    void tmrQueryTimer();
    void tmrFlashTimer();
    // Whether the dialog may close with this modal result; asks where the checks say so.
    bool FormCloseQuery(int result);
    void FormKeyDown(QKeyEvent* event);

    QLabel* lblUnitW;
    QLineEdit* edtUnitW;
    QLabel* lblAcc;
    QLabel* imgAcc;
    QLabel* lblMessCaption;
    QLabel* lblMess;
    QPushButton* btnSave;
    QPushButton* cxButton4;
    QTimer* tmrQuery;
    QTimer* tmrFlash;

public slots:
    void done(int result) override;
    // Esc and the close box give CancelResult.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormClose();
    void setLamp(const QColor& colour);
    void showFailure(const QString& text);

    PieceMassState m_state;
    QColor m_lampColour;
    ScaleLink m_link;
    bool m_polling = false;
    KeyPreview* m_keyPreview;
};
