#include "weighing/fProcess.h"

TfrmProcess::TfrmProcess(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("Взвешивание"));
}

void TfrmProcess::StartWeighing(bool TestMode, int OperType)
{
    m_testMode = TestMode;
    m_operType = OperType;
    exec();
}
