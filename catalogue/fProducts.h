#pragma once

#include "catalogue/ProductFields.h"

#include <QDialog>

class KeyPreview;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmUnitW;
struct AppContext;

// The product editor "Редактирование справочника товаров": adds a product to the catalogue or
// changes the current one. Created once at start-up and reused.
//
// The inputs edit a copy of the catalogue's current row, as a data set's record buffer does: the
// list row itself changes only when the row is posted, after the insert or update has reached
// Products.DBF. So a cancel leaves the row exactly as it was, and a failing write leaves both the
// table and the list as they were while the dialog stays open on the edited values.
class TfrmProducts : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProducts(AppContext& context, QWidget* parent = nullptr);
    ~TfrmProducts() override;

    // Opens the editor modally for a new product or for the catalogue's current row and
    // returns its result (Accepted or Rejected).
    int EditProduct(bool IsNew);

    // The piece-mass dialog that "Получить массу штуки (F6)" uses.
    void setPieceMassDialog(TfrmUnitW* dialog) { m_unitW = dialog; }

    bool IsNew() const { return m_isNew; }

    // Dialog state.
    QString OldCode;
    QString AcquiredRaw;
    double AcquiredAccuracy = 0;

    // Handlers, public so that tests drive them as the buttons and keys do.
    void btnGetUWeightClick();
    // The accept check: converts the pending input, validates, writes and posts the row. False
    // (and the dialog stays open) when anything is wrong.
    bool FormCloseQuery();
    void FormKeyDown(QKeyEvent* event);

    QLabel* lblCode;
    QLineEdit* dbeCode;
    QLabel* lblName;
    QLineEdit* dbeName;
    QLabel* lblUWeight;
    QLineEdit* dbeUWeight;
    QLabel* lblTWeight;
    QLineEdit* dbeTWeight;
    QLabel* lblLParam;
    QLineEdit* dbeLParam;
    QLabel* lblHParam;
    QLineEdit* dbeHParam;
    QPushButton* btnGetUWeight;
    QPushButton* btnApply;
    QPushButton* btnCancel;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Limits the text inputs to the widths of their fields in the open Products.DBF.
    void limitInputsToFields();
    // Puts the row's values into the inputs (the numeric columns as their text form).
    void showRow();
    // Converts the typed text of a tare or level input into its column; throws AppError when the
    // text is not a number.
    void commitNumber(QLineEdit* edit, QVariant& column);
    void commitNumbers();
    QVariant* columnOf(QLineEdit* edit);
    void setPieceMassText(const QString& text);
    void postRow();

    AppContext& m_context;
    TfrmUnitW* m_unitW = nullptr;
    KeyPreview* m_keyPreview = nullptr;
    bool m_isNew = false;
    int m_listRow = -1; // the list row being changed; -1 for a new product
    ProductFields m_row;
    ProductFields m_stored; // the row as the editor found it
    bool m_accepting = false;
};
