#include "weighing/fParamsChanged.h"

TfrmParamsChanged::TfrmParamsChanged(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmParamsChanged"));
    setWindowTitle(QStringLiteral("Параметры изменились"));
}
