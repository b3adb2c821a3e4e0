#pragma once

#include "widgets/ColumnStrip.h"

#include <QMap>

// A footer row under a table: under chosen columns the number of rows, or the sum of the
// column's values with a fixed number of decimals and grouped thousands. It follows the
// columns' widths and the horizontal scrolling, and recounts when the rows change. A text
// wider than its cell is cut with "…" and shown whole as a hint, never with digits dropped.
class GridFooter : public ColumnStrip
{
    Q_OBJECT

public:
    explicit GridFooter(QTableView* table, QWidget* parent = nullptr);

    void setCount(int column);
    // The count after a prefix, with grouped thousands: "'Всего:' #,##0" is setCount(c, "Всего: ").
    void setCount(int column, const QString& prefix);
    void setSum(int column, int decimals);
    void clearSummaries();

    // The text under a column ("" when the column has no summary).
    QString summaryText(int column) const;
    // The text as the cell shows it: whole, or cut with "…" when the cell is too narrow.
    QString shownText(int column) const;
    // The width a column's cell needs to show its text whole (0 when it has none).
    int neededWidth(int column) const;
    // Where a column's cell is, in this widget (empty when the column is not shown).
    QRect cellRect(int column) const;

signals:
    // The texts were counted again.
    void summariesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Summary
    {
        bool isSum = false;
        int decimals = 0;
        QString prefix; // null: the bare count
    };

    void watchModel();
    void recalculate();

    QMap<int, Summary> m_summaries;
    QMap<int, QString> m_texts;
    QMetaObject::Connection m_modelConnections[6];
};
