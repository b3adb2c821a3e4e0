#pragma once

#include <QStyledItemDelegate>

// How a grid column shows its values: alignment and, for numbers, a fixed number of decimals
// with grouped thousands ("#,##0.000"). A text cut off by the column's width is shown whole as
// a hint when the mouse rests on it.
class ColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ColumnDelegate(QObject* parent = nullptr);

    void setAlignment(int column, Qt::Alignment alignment);
    void setGroupedNumber(int column, int decimals); // right-aligned as well

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    // The fixed decimals of a number column, -1 for other columns.
    int decimalsOf(int column) const { return m_decimals.value(column, -1); }
    // The text a value shows in a column.
    QString columnText(int column, const QVariant& value, const QLocale& locale) const;
    bool helpEvent(QHelpEvent* event,
                   QAbstractItemView* view,
                   const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text a cell shows.
    QString cellText(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QHash<int, Qt::Alignment> m_alignments;
    QHash<int, int> m_decimals;
    mutable int m_column = -1; // the column being drawn, for displayText
};
