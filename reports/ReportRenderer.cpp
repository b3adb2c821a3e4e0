/*
 * Draws prepared report items with QPainter for every output. paintPage scales template units to
 * device pixels and paints each item's text and frame lines. print walks the pages on a paged
 * device. pageImage paints one sheet onto a white image shifted by the margins. writePdf gives a
 * PDF writer the report's page layout and prints to it. A FontCache lives for one page and hands
 * out fonts keyed by family, size, bold and italic.
 */
#include "reports/ReportRenderer.h"

#include "reports/ReportError.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Inset in template units between an item's rectangle and its text, on each side.
constexpr double GapX = 2;
constexpr double GapY = 1;

// Fonts are built once per style: a long report has few styles and many texts.
class FontCache
{
public:
    const QFont& font(const ReportFont& font)
    {
        // The key joins all four properties, so styles differing in any one of them get separate
        // fonts.
        const QString key =
            QStringLiteral("%1|%2|%3|%4").arg(font.family).arg(font.pixelSize).arg(font.bold).arg(font.italic);
        auto found = m_fonts.find(key);
        if (found == m_fonts.end()) {
            QFont qfont(font.family);
            qfont.setPixelSize(font.pixelSize);
            qfont.setBold(font.bold);
            qfont.setItalic(font.italic);
            // Without hinting, glyph outlines are not snapped to the pixel grid, which differs
            // between the preview, the printer and images.
            qfont.setHintingPreference(QFont::PreferNoHinting);
            found = m_fonts.insert(key, qfont);
        }
        return *found;
    }

private:
    QHash<QString, QFont> m_fonts;
};

void paintItem(QPainter& painter, const PreparedItem& item, FontCache& fonts)
{
    const QRectF& r = item.rect;
    if (!item.text.isEmpty()) {
        const QFont& font = fonts.font(item.font);
        // The font is set only when it differs from the painter's current one.
        if (painter.font() != font)
            painter.setFont(font);
        // Without Qt::TextDontClip the text is cut at its rectangle when it does not fit.
        const int flags = static_cast<int>(item.align) | (item.wordWrap ? Qt::TextWordWrap : 0);
        // A 100 by 20 rectangle leaves a 96 by 18 area for the text.
        painter.drawText(r.adjusted(GapX, GapY, -GapX, -GapY), flags, item.text);
    }
    // Frame lines are filled as thin rectangles centred on the edges: every paint engine (the
    // preview's recording one included) draws a filled rectangle the same way.
    if (item.frames && item.frameWidth > 0) {
        const double w = item.frameWidth;
        // With width 1, a left edge at x=10 becomes a bar from 9.5 to 10.5, lengthened by w so
        // bars meet at the corners.
        const double h = w / 2;
        if (item.frames & FrameLeft)
            painter.fillRect(QRectF(r.left() - h, r.top() - h, w, r.height() + w), Qt::black);
        if (item.frames & FrameTop)
            painter.fillRect(QRectF(r.left() - h, r.top() - h, r.width() + w, w), Qt::black);
        if (item.frames & FrameRight)
            painter.fillRect(QRectF(r.right() - h, r.top() - h, w, r.height() + w), Qt::black);
        if (item.frames & FrameBottom)
            painter.fillRect(QRectF(r.left() - h, r.bottom() - h, r.width() + w, w), Qt::black);
    }
}

} // namespace

namespace ReportRenderer {

QPageLayout pageLayout(const PreparedReport& report)
{
    const ReportPageSetup& page = report.page;
    // Orientation follows the longer side, and the size is given portrait: 297 by 210 mm becomes a
    // 210 by 297 page, landscape; equal sides give portrait.
    const bool landscape = page.widthMm > page.heightMm;
    const QSizeF portrait = landscape ? QSizeF(page.heightMm, page.widthMm) : QSizeF(page.widthMm, page.heightMm);
    const QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch);
    const QMarginsF margins(page.leftMm, page.topMm, page.rightMm, page.bottomMm);
    return QPageLayout(
        size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double scale)
{
    // An index outside the report paints nothing.
    if (pageIndex < 0 || pageIndex >= report.pageCount())
        return;
    // save/restore keeps the scale and render hints from leaking into the caller's later painting.
    painter.save();
    painter.scale(scale, scale);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    FontCache fonts;
    for (const PreparedItem& item : report.pages[static_cast<size_t>(pageIndex)].items)
        paintItem(painter, item, fonts);
    painter.restore();
}

void print(const PreparedReport& report, QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("Не удалось начать печать отчета."));
    // Device pixels per template unit: the device's logical resolution divided by
    // ReportUnits::PerInch.
    const double scale = device.logicalDpiX() / ReportUnits::PerInch;
    for (int page = 0; page < report.pageCount(); ++page) {
        // If the device refuses a new page, printing stops after the pages already painted, with
        // no error.
        if (page > 0 && !device.newPage())
            break;
        paintPage(painter, report, page, scale);
    }
    painter.end();
}

QImage pageImage(const PreparedReport& report, int pageIndex, double dotsPerInch)
{
    // At 96 dpi perMm is about 3.78, so a 210 mm sheet is 794 pixels wide.
    const double perMm = dotsPerInch / 25.4;
    QImage image(qRound(report.page.widthMm * perMm), qRound(report.page.heightMm * perMm), QImage::Format_RGB32);
    // Dots per metre are dpi divided by 0.0254: 96 dpi gives 3780.
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    // Moves the origin to the printable area's corner, where paintPage expects it.
    painter.translate(report.page.leftMm * perMm, report.page.topMm * perMm);
    paintPage(painter, report, pageIndex, dotsPerInch / ReportUnits::PerInch);
    painter.end();
    return image;
}

void writePdf(const PreparedReport& report, const QString& path)
{
    {
        // Opening the file first turns a failure into a ReportError with the system's reason; the
        // probe closes at the end of the block, before QPdfWriter opens the same path. Opening for
        // writing empties an existing file.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw ReportError(QStringLiteral("Не удалось записать файл «%1»: %2.").arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setPageLayout(pageLayout(report));
    writer.setCreator(QStringLiteral("scales"));
    print(report, writer);
}

} // namespace ReportRenderer
