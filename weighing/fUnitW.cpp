#include "weighing/fUnitW.h"

TfrmUnitW::TfrmUnitW(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmUnitW"));
    setWindowTitle(QStringLiteral("Получение массы штуки"));
}
