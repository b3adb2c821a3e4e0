/*
 * Helpers for wrapped and cut text. wrapOption breaks at word boundaries or anywhere, and
 * wrappedHeight lays the text out with that option. setText shortens a label's text to the longest
 * beginning that fits together with an ellipsis.
 */
#include "widgets/WholeText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <cmath>

namespace WholeText {

QTextOption wrapOption(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

int wrappedHeight(const QFont& font, const QString& text, int width)
{
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        // Every line gets the same width, and their heights add up to the total, which is rounded
        // up at the end.
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

void setText(QLabel* label, const QString& text)
{
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    const auto fits = [&](const QString& candidate) {
        const QRect needed = metrics.boundingRect(room, flags | static_cast<int>(label->alignment()), candidate);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    // A text that fits also clears any hint left over from an earlier cut text.
    if (text.isEmpty() || fits(text)) {
        label->setText(text);
        label->setToolTip(QString());
        return;
    }
    // The longest beginning that fits together with the mark.
    int low = 0;
    int high = text.size();
    while (low < high) {
        // Rounding middle up lets low = middle always make progress. Example: for 10 characters of
        // which 6 fit, middle goes 5 (fits), 8 (no), 6 (fits), 7 (no), so low ends at 6. When
        // nothing fits, only the mark is shown.
        const int middle = (low + high + 1) / 2;
        if (fits(text.left(middle).trimmed() + QChar(0x2026)))
            low = middle;
        else
            high = middle - 1;
    }
    label->setText(text.left(low).trimmed() + QChar(0x2026));
    label->setToolTip(text);
}

} // namespace WholeText
