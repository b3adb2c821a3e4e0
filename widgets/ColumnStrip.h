#pragma once

#include <QRect>
#include <QWidget>

class QTableView;

// A strip of one text line's height laid out beside a table, above or below it, whose parts
// stand under the table's columns. It repaints whenever the columns are resized, moved or
// scrolled, or the row indicators change width. The band header and the footer row are such
// strips.
class ColumnStrip : public QWidget
{
    Q_OBJECT

public:
    explicit ColumnStrip(QTableView* table, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    QTableView* table() const { return m_table; }
    // Where the table's viewport begins, in this widget's x coordinates.
    int viewportOffset() const;
    // The part of this widget under the table's viewport; the columns are drawn clipped to it.
    QRect columnsArea() const;
    // The full height under a column (empty when the column is hidden or does not exist).
    QRect columnRect(int column) const;

private:
    QTableView* m_table;
};
