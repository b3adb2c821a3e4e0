/*
 * Presents a snapshot's rows through a fixed list of columns, with an optional sort kept as a
 * permutation of snapshot row numbers instead of reordering the snapshot. Every reset, insertion
 * or removal in the snapshot leads to rebuildOrder(). It refills m_order as 0..n-1, re-sorts it
 * when a sort column is set, and then inverts it into m_inverse. data() reads each view row
 * through m_order. sort() stores the new column and direction, rebuilds the order, and moves
 * persistent indexes so they stay on the same snapshot rows.
 */
#include "reports/ReportGridModel.h"

#include "data/SnapshotModel.h"
#include "reports/ReportValue.h"

#include <algorithm>
#include <numeric>

ReportGridModel::ReportGridModel(SnapshotModel* source, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_columns(std::move(columns))
{
    // The source's reset is mirrored as a reset of this model; the order is rebuilt between the
    // two halves, once the snapshot already holds its new rows.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rebuildOrder();
        endResetModel();
    });
    // Insertions and removals shift snapshot row numbers, so the whole permutation is rebuilt
    // inside a reset instead of being patched row by row.
    const auto reread = [this] {
        beginResetModel();
        rebuildOrder();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, reread);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reread);
    // The source's changed range is not mapped through the permutation; every cell of this model
    // is reported as changed instead.
    connect(source, &QAbstractItemModel::dataChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    // The first order is built from whatever the snapshot already holds, identity until sort() is
    // called.
    rebuildOrder();
}

int ReportGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int ReportGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ReportGridModel::value(int sourceRow, int column) const
{
    const Column& col = m_columns.at(column);
    const QVariant raw = m_source->value(sourceRow, col.field);
    // Date columns pass the raw value through ReportValue::asDate; the sort compares these same
    // converted values.
    return col.date ? ReportValue::asDate(raw) : raw;
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // Only the display and edit roles carry the value; flags() still leaves cells not editable.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return value(sourceRow(index.row()), index.column());
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers show an empty text, so no row numbers appear.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns.at(section).headerAlignment | Qt::AlignVCenter);
    return {};
}

bool ReportGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return false;
    m_columns[section].header = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int ReportGridModel::sourceRow(int row) const
{
    // An out-of-range view row gives -1 instead of reading m_order.
    return row >= 0 && row < rowCount() ? m_order[static_cast<size_t>(row)] : -1;
}

int ReportGridModel::rowOfSource(int sourceRow) const
{
    // m_inverse has one entry per snapshot row as of the last rebuild; rows outside it give -1.
    return sourceRow >= 0 && sourceRow < static_cast<int>(m_inverse.size()) ? m_inverse[static_cast<size_t>(sourceRow)]
                                                                            : -1;
}

int ReportGridModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        // Matching ignores letter case, and the first column with that field wins when several
        // share it.
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void ReportGridModel::rebuildOrder()
{
    // Starts from the identity, e.g. 3 rows give {0,1,2}; with the default sort column -1, or one
    // out of range, the identity is kept.
    m_order.resize(static_cast<size_t>(m_source->rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn >= 0 && m_sortColumn < columnCount())
        applySort();
    // Filled only after sorting: m_order {2,0,1} gives m_inverse {1,2,0}.
    m_inverse.assign(m_order.size(), -1);
    for (size_t row = 0; row < m_order.size(); ++row)
        m_inverse[static_cast<size_t>(m_order[row])] = static_cast<int>(row);
}

void ReportGridModel::applySort()
{
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // Rows with equal values keep snapshot order in both directions, because descending tests for
    // Greater instead of reversing the result; a pair that QVariant::compare cannot order yields
    // false either way.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const QVariant left = value(a, column);
        const QVariant right = value(b, column);
        const QPartialOrdering order = QVariant::compare(left, right);
        return descending ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less;
    });
}

void ReportGridModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are turned into snapshot rows before the order changes, since their view
    // rows mean nothing afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(sourceRow(index.row()));
    m_sortColumn = column;
    m_sortOrder = order;
    rebuildOrder();
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(rowOfSource(sources[static_cast<size_t>(i)]), before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
