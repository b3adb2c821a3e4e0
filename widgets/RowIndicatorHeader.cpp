/*
 * Draws a narrow fixed row header whose sections are blank, except that the current row's section
 * carries a right-pointing triangle. setCurrentRow asks for the old and the new row to be
 * repainted.
 */
#include "widgets/RowIndicatorHeader.h"

#include <QPainter>
#include <QPolygon>

RowIndicatorHeader::RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumWidth(12);
    setMaximumWidth(14);
    setDefaultAlignment(Qt::AlignCenter);
}

void RowIndicatorHeader::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    const int old = m_currentRow;
    m_currentRow = row;
    // Either row may be -1 or past the last row, so each is checked before its section is asked to
    // repaint.
    if (old >= 0 && old < count())
        headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < count())
        headerDataChanged(Qt::Vertical, row, row);
    viewport()->update();
}

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The plain section without the model's row number.
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().mid().color());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (logicalIndex == m_currentRow) {
        // For a 20-pixel row h is 8, which gives the points cx-3, cy-4; cx+3, cy; cx-3, cy+4: a
        // triangle 6 wide and 8 tall.
        const int h = std::min(rect.height() - 4, 8);
        const int cx = rect.center().x();
        const int cy = rect.center().y();
        QPolygon triangle;
        triangle << QPoint(cx - h / 4 - 1, cy - h / 2) << QPoint(cx + h / 4 + 1, cy)
                 << QPoint(cx - h / 4 - 1, cy + h / 2);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().windowText());
        painter->drawPolygon(triangle);
    }
    painter->restore();
}
