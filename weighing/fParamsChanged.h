#pragma once

#include <QDialog>

class KeyPreview;
class QKeyEvent;
class QLabel;
class QPushButton;
struct AppContext;

// The dialog "Параметры изменились": the weighing window asks with it what to do when the
// product's parameters were changed on the scale's own keyboard. Its result is the modal
// result of the button pressed.
class TfrmParamsChanged : public QDialog
{
    Q_OBJECT

public:
    enum Result {
        ChangeResult = 1, // "Изменить": take over the scale's parameters
        CancelResult = 2, // "Отменить", Esc, the close box: load the window's parameters back
        NewResult = 6, // "Новый": weigh a product that is not in the catalogue
    };

    explicit TfrmParamsChanged(AppContext& context, QWidget* parent = nullptr);

    QLabel* imgQuestion;
    QLabel* lblText;
    QPushButton* btnChange;
    QPushButton* btnNew;
    QPushButton* bntCancel;

    // F2 presses "Новый", F4 "Изменить", each only without Shift, Ctrl and Alt.
    void FormKeyDown(QKeyEvent* event);

public slots:
    // Esc and the close box give CancelResult.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext& m_context;
    KeyPreview* m_keyPreview;
};
