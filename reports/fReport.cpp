#include "reports/fReport.h"

#include "app/AppContext.h"

TfrmReport::TfrmReport(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setWindowTitle(QStringLiteral("Формирование отчетов по журналу операций"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(526, 421);
}

TfrmReport::~TfrmReport() = default;
