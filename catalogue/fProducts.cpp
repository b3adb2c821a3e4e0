#include "catalogue/fProducts.h"

TfrmProducts::TfrmProducts(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmProducts"));
    setWindowTitle(QStringLiteral("Редактирование справочника товаров"));
}

int TfrmProducts::EditProduct(bool IsNew)
{
    m_isNew = IsNew;
    return exec();
}
