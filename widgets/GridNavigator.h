#pragma once

#include <QWidget>

class QTableView;
class QToolButton;

// The navigator bar under a grid: first, previous page, previous, next, next page and last
// row. It moves the table's current row; the buttons that cannot move are disabled.
class GridNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit GridNavigator(QTableView* table, QWidget* parent = nullptr);

    QToolButton* btnFirst = nullptr;
    QToolButton* btnPriorPage = nullptr;
    QToolButton* btnPrior = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnNextPage = nullptr;
    QToolButton* btnLast = nullptr;

    // Re-reads the current row and the row count; call after the table's model changed.
    void refresh();

private:
    void moveTo(int row);
    int currentRow() const;
    int pageRows() const;

    QTableView* m_table;
};
