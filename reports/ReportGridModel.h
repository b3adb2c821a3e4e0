#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <vector>

class SnapshotModel;

// What a report grid shows of a result: a fixed set of columns, each one field of the
// snapshot, whether the result is open or not. Date fields are given as dates. The rows can be
// sorted by a column without touching the snapshot; sourceRow() maps back to it.
class ReportGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString field;
        QString header;
        Qt::Alignment headerAlignment = Qt::AlignCenter;
        bool date = false;
    };

    ReportGridModel(SnapshotModel* source, QList<Column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A stable sort; it stays in force when the result is read again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    int sourceRow(int row) const;
    int rowOfSource(int sourceRow) const;
    int columnOf(const QString& field) const;

private:
    QVariant value(int sourceRow, int column) const;
    void rebuildOrder();
    void applySort();

    SnapshotModel* m_source;
    QList<Column> m_columns;
    std::vector<int> m_order; // view row -> snapshot row
    std::vector<int> m_inverse; // snapshot row -> view row
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
