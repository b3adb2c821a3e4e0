#pragma once

#include "reports/PreparedReport.h"

class QWidget;

// The preview window of a prepared report: the pages at their paper size, from which the
// operator prints or saves a PDF file. It returns when the operator closes it.
namespace ReportPreview {

void exec(const PreparedReport& report, QWidget* parent);

} // namespace ReportPreview
