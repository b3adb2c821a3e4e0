#pragma once

#include <QString>
#include <QTextOption>

class QFont;
class QLabel;

// Status lines and messages are read whole: they wrap at word boundaries, and a word longer
// than the line (a device path) is broken where the line ends.
namespace WholeText {

QTextOption wrapOption(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
// The height the text takes wrapped to the width.
int wrappedHeight(const QFont& font, const QString& text, int width);

// Shows the text in a label of fixed size: whole when it fits, otherwise cut at the last word
// that fits with "…" and whole as the label's hint.
void setText(QLabel* label, const QString& text);

} // namespace WholeText
