#pragma once

#include "reports/PreparedReport.h"

class QWidget;

// The preview window of a prepared report: the pages at their paper size, from which the
// operator prints or saves a PDF file. It returns when the operator closes it.
namespace ReportPreview {

// fileName: the name the PDF save dialog proposes, without its extension.
void exec(const PreparedReport& report, QWidget* parent, const QString& fileName);

// Asks where to save the PDF (proposing the name, asking before replacing a file) and writes
// it; false when the operator cancelled. Throws what writing the file throws.
bool savePdf(const PreparedReport& report, QWidget* parent, const QString& fileName);

} // namespace ReportPreview
