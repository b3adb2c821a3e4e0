#pragma once

#include "catalogue/PrefixIndex.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QStringList>
#include <vector>

class SnapshotModel;

// The catalogue list as the grid shows it. Columns are the given fields of the snapshot, in
// the given order, whether or not the snapshot could be read; rows are in the list's own
// order or sorted by code or name, ascending or descending. It keeps a code-ordered and a
// name-ordered index of the snapshot, which the searches use and which follow the window's
// own inserts, removals and changes without reading or sorting the list again.
class ProductOrderModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    enum Order { ListOrder, CodeAscending, CodeDescending, NameAscending, NameDescending };

    ProductOrderModel(const QStringList& fields,
                      const QString& codeField,
                      const QString& nameField,
                      QObject* parent = nullptr);

    void setSnapshot(SnapshotModel* snapshot);
    SnapshotModel* snapshot() const { return m_snapshot; }

    void setOrder(Order order);
    Order order() const { return m_order; }

    // The first snapshot row, in ascending order of code (name), whose code (name) begins with
    // the text, without regard to case; -1 when there is none. Independent of the shown order.
    int findCode(const QString& prefix) const { return m_codeIndex.findPrefix(prefix); }
    int findName(const QString& prefix) const { return m_nameIndex.findPrefix(prefix); }

    int columnOf(const QString& field) const; // the shown column of a field, -1 if not shown
    int sourceRow(int row) const; // snapshot row of a shown row
    int shownRow(int sourceRow) const; // shown row of a snapshot row

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool
    setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;

private:
    void setSourceModel(QAbstractItemModel* model) override;
    bool isSorted() const { return m_order != ListOrder; }
    void resolveColumns();
    void rebuildIndexes();
    std::vector<int> sortedRows() const;
    void rebuildPositions();
    QString sourceText(int sourceRow, int sourceColumn) const;

    void onAboutToBeReset();
    void onReset();
    void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void reorderKeepingIndexes(Order newOrder);

    QStringList m_fields;
    QString m_codeField;
    QString m_nameField;
    SnapshotModel* m_snapshot = nullptr;
    std::vector<int> m_sourceColumns; // per shown column, -1 where the snapshot lacks the field
    int m_codeSource = -1;
    int m_nameSource = -1;
    QHash<int, QVariant> m_headers;

    Order m_order = ListOrder;
    std::vector<int> m_rows; // shown row -> snapshot row, when sorted
    std::vector<int> m_positions; // snapshot row -> shown row, when sorted
    bool m_resetting = false;
    bool m_bigRemoval = false;
    PrefixIndex m_codeIndex;
    PrefixIndex m_nameIndex;
};
