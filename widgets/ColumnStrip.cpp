/*
 * Lines a strip's drawing up under a table's columns. The constructor turns every header, scroll
 * and row-header signal that shifts a column into a repaint. Subclasses then paint into the
 * rectangles that columnRect and columnsArea work out from where the table's viewport sits.
 */
#include "widgets/ColumnStrip.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

ColumnStrip::ColumnStrip(QTableView* table, QWidget* parent) : QWidget(parent), m_table(table)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView* header = table->horizontalHeader();
    // One repaint serves all five signals. The vertical header's geometry matters because a wider
    // row header pushes the viewport, and every column with it, to the right.
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(table->verticalHeader(), &QHeaderView::geometriesChanged, this, repaint);
}

QSize ColumnStrip::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

int ColumnStrip::viewportOffset() const
{
    // Maps the viewport's origin into the parent, or into the table when there is no parent. It
    // then subtracts this widget's own x, which turns the result into this strip's coordinates.
    return m_table->viewport()->mapTo(parentWidget() ? parentWidget() : m_table, QPoint(0, 0)).x()
           - (parentWidget() ? x() : 0);
}

QRect ColumnStrip::columnsArea() const
{
    return QRect(viewportOffset(), 0, m_table->viewport()->width(), height());
}

QRect ColumnStrip::columnRect(int column) const
{
    const QHeaderView* header = m_table->horizontalHeader();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return {};
    return QRect(viewportOffset() + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
}
