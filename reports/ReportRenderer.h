#pragma once

#include "reports/PreparedReport.h"

#include <QImage>
#include <QPageLayout>

class QPainter;
class QPagedPaintDevice;

// Paints prepared pages. One drawing routine serves the preview, the printer, PDF files and
// images, so what a test reads from a PDF or an image is what the operator gets on paper.
namespace ReportRenderer {

// The paper, orientation and margins the report was laid out for.
QPageLayout pageLayout(const PreparedReport& report);

// Paints one page with the painter's origin at the top left corner of the printable area and
// `scale` device pixels per template unit.
void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double scale);

// Paints every page on a paged device (printer, PDF writer) whose page layout is already set,
// starting a new page between them. The painter's origin on such a device is the printable area.
void print(const PreparedReport& report, QPagedPaintDevice& device);

// A whole sheet (margins included) as an image at the given resolution.
QImage pageImage(const PreparedReport& report, int pageIndex, double dotsPerInch);

// Writes the report as a PDF file; throws ReportError when the file cannot be written.
void writePdf(const PreparedReport& report, const QString& path);

} // namespace ReportRenderer
