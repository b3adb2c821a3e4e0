#pragma once

#include <QMap>
#include <QWidget>

class QTableView;

// A footer row under a table: under chosen columns the number of rows, or the sum of the
// column's values with a fixed number of decimals and grouped thousands. It follows the
// columns' widths and the horizontal scrolling, and recounts when the rows change.
class GridFooter : public QWidget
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Summary
    {
        bool isSum = false;
        int decimals = 0;
        QString prefix; // null: the bare count
    };

    void watchModel();
    void recalculate();
    int viewportOffset() const;

    QTableView* m_table;
    QMap<int, Summary> m_summaries;
    QMap<int, QString> m_texts;
    QMetaObject::Connection m_modelConnections[6];
};
