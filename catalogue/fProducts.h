#pragma once

#include <QDialog>

struct AppContext;

// The product editor "Редактирование справочника товаров". Created once at start-up; the
// catalogue window opens it through EditProduct.
class TfrmProducts : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProducts(AppContext& context, QWidget* parent = nullptr);

    // Opens the editor modally for a new product or for the catalogue's current row and
    // returns its result.
    int EditProduct(bool IsNew);

    bool IsNew() const { return m_isNew; }

private:
    AppContext& m_context;
    bool m_isNew = false;
};
