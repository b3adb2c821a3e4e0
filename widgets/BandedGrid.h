#pragma once

#include <QWidget>

#include "widgets/BandHeader.h"

class ColumnDelegate;
class ColumnFitter;
class QAbstractItemModel;
class GridFooter;
class GridNavigator;
class QTableView;
class RowIndicatorHeader;

// A read-only grid with bands over its column header, a row indicator column, a footer row
// of summaries and a navigator bar: a table view with whole-row focus that the operator
// cannot edit, sort, move or filter through its headers.
class BandedGrid : public QWidget
{
    Q_OBJECT

public:
    explicit BandedGrid(QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    BandHeader* bandHeader() const { return m_bands; }
    GridFooter* footer() const { return m_footer; }
    GridNavigator* navigator() const { return m_navigator; }
    RowIndicatorHeader* rowIndicator() const { return m_indicator; }
    ColumnDelegate* delegate() const { return m_delegate; }
    ColumnFitter* fitter() const { return m_fitter; }

    // Sets the model; the footer, the navigator and the row indicator follow it.
    void setModel(QAbstractItemModel* model);

    // Shows the columns in the given order, hides all others, and lays the bands over them. The
    // widths given are the least each column gets: it grows to its caption, cells and footer.
    struct Column
    {
        int column; // logical column of the model
        QString header;
        int width;
    };
    void setLayout(const QList<Column>& columns, const QList<BandHeader::Band>& bands);

signals:
    // A double click on a data cell (not on the headers or the empty area).
    void cellDoubleClicked(const QModelIndex& index);

private:
    void followCurrent();

    QTableView* m_view;
    BandHeader* m_bands;
    GridFooter* m_footer;
    GridNavigator* m_navigator;
    RowIndicatorHeader* m_indicator;
    ColumnDelegate* m_delegate;
    ColumnFitter* m_fitter;
};
