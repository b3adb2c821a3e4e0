#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class BandHeader;
class GridFooter;
class QModelIndex;
class QTableView;

// Keeps every shown column of a table at least as wide as its caption (with room for the sort
// arrow where the column sorts), its widest cell and its footer summary, at the fonts in use,
// and never narrower than the width it was laid out with. A band over several columns widens
// its last column until the band's caption fits. Widths follow the rows as they change, and a
// column dragged narrower than that springs back.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    explicit ColumnFitter(QTableView* view, GridFooter* footer = nullptr, BandHeader* bands = nullptr);

    // The width a column is laid out with: it never gets narrower.
    void setMinimumWidth(int column, int width);
    // The column's caption gets room for the sort arrow.
    void setSortable(int column, bool sortable);
    // Free text (names) keeps its width and is cut with its whole text as a hint instead of
    // widening the column; its caption and footer still fit.
    void setCellsFitted(int column, bool fitted);
    // The columns share out the view's spare width in proportion to what they need, so they
    // fill it; when they need more than there is, the view scrolls.
    void setFillViewport(bool fill);

    // What the column needs now (its laid-out minimum included).
    int neededWidth(int column) const;

    // Measures every row again and applies the widths.
    void refit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchModel();
    void measureRows(int first, int last);
    int cellWidth(const QModelIndex& index) const;
    int captionWidth(int column) const;
    int footerWidth(int column) const;
    void apply();
    void keepWide(int column, int oldSize, int newSize);

    QTableView* m_view;
    QPointer<GridFooter> m_footer;
    QPointer<BandHeader> m_bands;
    QHash<int, int> m_minimum;
    QHash<int, int> m_cells; // widest cell of each column over the rows measured
    QHash<int, int> m_userWidths; // columns the operator widened
    QPointer<QAbstractItemModel> m_watched;
    QSet<int> m_sortable;
    QSet<int> m_unfitted;
    bool m_fill = false;
    bool m_applying = false;
    QMetaObject::Connection m_modelConnections[4];
};
