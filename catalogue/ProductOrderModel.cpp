/*
 * Presents a SnapshotModel as a flat table whose columns are the configured fields and whose rows
 * are either in the snapshot's own order or sorted by the code or name field. Two PrefixIndex
 * members hold the rows ordered by code and by name. sortedRows reads one of them, and while
 * sorted, m_rows and m_positions hold the shown-to-snapshot mapping and its inverse. The
 * snapshot's reset, layout, insert, remove and data-change signals are forwarded so that, while
 * sorted, each inserted or removed row reaches views as its own one-row change. Until setSnapshot
 * gives it a snapshot, the model shows no rows.
 */
#include "catalogue/ProductOrderModel.h"

#include "data/SnapshotModel.h"

#include <algorithm>

ProductOrderModel::ProductOrderModel(const QStringList& fields,
                                     const QString& codeField,
                                     const QString& nameField,
                                     QObject* parent)
    : QAbstractProxyModel(parent), m_fields(fields), m_codeField(codeField), m_nameField(nameField)
{
    // One source column per shown field, all -1 until a snapshot is set and resolveColumns looks
    // the fields up.
    m_sourceColumns.assign(static_cast<size_t>(fields.size()), -1);
}

void ProductOrderModel::setSnapshot(SnapshotModel* snapshot)
{
    // setSourceModel is private in the header, so this is how callers attach the snapshot; it also
    // resolves the columns and builds the indexes.
    setSourceModel(snapshot);
}

void ProductOrderModel::setSourceModel(QAbstractItemModel* model)
{
    // The whole switch of source runs inside one reset, so views never see rows of the old source
    // mapped through the new one.
    beginResetModel();
    // Drops every connection from the previous source to this model before the new ones are made,
    // so an old snapshot no longer drives it.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // A source that is not a SnapshotModel leaves m_snapshot null, and the model then shows no
    // rows.
    m_snapshot = qobject_cast<SnapshotModel*>(model);
    QAbstractProxyModel::setSourceModel(m_snapshot);
    if (m_snapshot) {
        connect(m_snapshot, &QAbstractItemModel::modelAboutToBeReset, this, &ProductOrderModel::onAboutToBeReset);
        connect(m_snapshot, &QAbstractItemModel::modelReset, this, &ProductOrderModel::onReset);
        // A layout change of the snapshot is handled as a full reset, since the model keeps no
        // mapping it could carry across it.
        connect(m_snapshot, &QAbstractItemModel::layoutAboutToBeChanged, this, &ProductOrderModel::onAboutToBeReset);
        connect(m_snapshot, &QAbstractItemModel::layoutChanged, this, &ProductOrderModel::onReset);
        connect(
            m_snapshot, &QAbstractItemModel::rowsAboutToBeInserted, this, &ProductOrderModel::onRowsAboutToBeInserted);
        connect(m_snapshot, &QAbstractItemModel::rowsInserted, this, &ProductOrderModel::onRowsInserted);
        connect(
            m_snapshot, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ProductOrderModel::onRowsAboutToBeRemoved);
        connect(m_snapshot, &QAbstractItemModel::rowsRemoved, this, &ProductOrderModel::onRowsRemoved);
        connect(m_snapshot, &QAbstractItemModel::dataChanged, this, &ProductOrderModel::onDataChanged);
    }
    // The order matters: the indexes need the resolved code and name columns, and the positions
    // are read from the indexes.
    resolveColumns();
    rebuildIndexes();
    rebuildPositions();
    endResetModel();
}

void ProductOrderModel::resolveColumns()
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_sourceColumns[static_cast<size_t>(i)] = m_snapshot ? m_snapshot->fieldIndex(m_fields.at(i)) : -1;
    m_codeSource = m_snapshot ? m_snapshot->fieldIndex(m_codeField) : -1;
    m_nameSource = m_snapshot ? m_snapshot->fieldIndex(m_nameField) : -1;
}

QString ProductOrderModel::sourceText(int sourceRow, int sourceColumn) const
{
    // Reads the EditRole value as text; the indexes are built from this, so they are keyed on the
    // stored value rather than the displayed one.
    return m_snapshot->data(m_snapshot->index(sourceRow, sourceColumn), Qt::EditRole).toString();
}

void ProductOrderModel::rebuildIndexes()
{
    const int rows = m_snapshot ? m_snapshot->rowCount() : 0;
    // With no code column the code index is emptied; sortedRows then falls back to the snapshot's
    // own order for a code sort.
    if (m_codeSource >= 0)
        m_codeIndex.rebuild(rows, [this](int row) { return sourceText(row, m_codeSource); });
    else
        m_codeIndex.clear();
    if (m_nameSource >= 0)
        m_nameIndex.rebuild(rows, [this](int row) { return sourceText(row, m_nameSource); });
    else
        m_nameIndex.clear();
}

std::vector<int> ProductOrderModel::sortedRows() const
{
    std::vector<int> rows;
    // ListOrder leaves the vector empty; callers use the result only while isSorted is true.
    switch (m_order) {
    case ListOrder:
        break;
    case CodeAscending:
    case CodeDescending:
        rows = m_codeIndex.ascendingRows();
        break;
    case NameAscending:
    case NameDescending:
        rows = m_nameIndex.ascendingRows();
        break;
    }
    // Descending is the ascending index reversed, e.g. ascending [2, 0, 1] gives [1, 0, 2]; rows
    // with equal keys also come out in reverse.
    if (m_order == CodeDescending || m_order == NameDescending)
        std::reverse(rows.begin(), rows.end());
    // Without the key field the list keeps its own order.
    if (isSorted() && rows.empty() && m_snapshot) {
        // Identity order: shown row i is snapshot row i, so a sort on a missing key shows the list
        // as it is.
        rows.resize(static_cast<size_t>(m_snapshot->rowCount()));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<int>(i);
    }
    return rows;
}

void ProductOrderModel::rebuildPositions()
{
    // While unsorted both vectors stay empty and sourceRow and shownRow map rows one to one.
    if (!isSorted()) {
        m_rows.clear();
        m_positions.clear();
        return;
    }
    m_rows = sortedRows();
    // m_positions is the inverse of m_rows: for m_rows [2, 0, 1] it becomes [1, 2, 0]. This needs
    // m_rows to hold each snapshot row once and none past its size.
    m_positions.assign(m_rows.size(), -1);
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_positions[static_cast<size_t>(m_rows[i])] = static_cast<int>(i);
}

void ProductOrderModel::setOrder(Order order)
{
    // Setting the current order again emits no layout change.
    if (order == m_order)
        return;
    reorderKeepingIndexes(order);
}

// Changes the shown order in place: views keep their current row and selection.
void ProductOrderModel::reorderKeepingIndexes(Order newOrder)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (current cell, selection) are remembered by snapshot row before the order
    // changes, so each can be moved to where that row is shown afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(sourceRow(index.row()));

    m_order = newOrder;
    if (isSorted()) {
        m_rows = sortedRows();
        m_positions.assign(m_rows.size(), -1);
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_positions[static_cast<size_t>(m_rows[i])] = static_cast<int>(i);
    } else {
        m_rows.clear();
        m_positions.clear();
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after.append(createIndex(shownRow(sources[static_cast<size_t>(i)]), before.at(i).column()));
    changePersistentIndexList(before, after);
    // Also reached from onDataChanged with the unchanged order, to move an edited row to its new
    // sorted place.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ProductOrderModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // Case is ignored, so "prod_code" finds a PROD_CODE column.
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int ProductOrderModel::sourceRow(int row) const
{
    if (row < 0)
        return -1;
    if (!isSorted())
        return row;
    // Rows past the end of m_rows map to -1; during a sorted insert or removal m_rows can briefly
    // hold fewer rows than the snapshot.
    return row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : -1;
}

int ProductOrderModel::shownRow(int source) const
{
    if (source < 0)
        return -1;
    if (!isSorted())
        return source;
    // Snapshot rows outside m_positions map to -1.
    return source < static_cast<int>(m_positions.size()) ? m_positions[static_cast<size_t>(source)] : -1;
}

QModelIndex ProductOrderModel::mapToSource(const QModelIndex& proxyIndex) const
{
    // Invalid for a column past the shown fields and, below, for a field the snapshot lacks;
    // data() then gives an empty QVariant.
    if (!proxyIndex.isValid() || !m_snapshot || proxyIndex.column() >= static_cast<int>(m_sourceColumns.size()))
        return {};
    const int column = m_sourceColumns[static_cast<size_t>(proxyIndex.column())];
    const int row = sourceRow(proxyIndex.row());
    if (column < 0 || row < 0)
        return {};
    return m_snapshot->index(row, column);
}

QModelIndex ProductOrderModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // If the same source column is shown twice, the first shown column is used.
    const auto it = std::find(m_sourceColumns.begin(), m_sourceColumns.end(), sourceIndex.column());
    if (it == m_sourceColumns.end())
        return {};
    const int row = shownRow(sourceIndex.row());
    if (row < 0)
        return {};
    return createIndex(row, static_cast<int>(it - m_sourceColumns.begin()));
}

QModelIndex ProductOrderModel::index(int row, int column, const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ProductOrderModel::parent(const QModelIndex&) const
{
    return {};
}

int ProductOrderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_snapshot)
        return 0;
    // While sorted, the shown rows change one by one around the snapshot's own change.
    return isSorted() ? static_cast<int>(m_rows.size()) : m_snapshot->rowCount();
}

int ProductOrderModel::columnCount(const QModelIndex& parent) const
{
    // The column count follows the field list whether or not a snapshot is set, matching
    // headerData.
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant ProductOrderModel::data(const QModelIndex& index, int role) const
{
    const QModelIndex source = mapToSource(index);
    // Every role is passed to the snapshot unchanged.
    return source.isValid() ? m_snapshot->data(source, role) : QVariant();
}

Qt::ItemFlags ProductOrderModel::flags(const QModelIndex& index) const
{
    // No ItemIsEditable, so cells cannot be edited in the grid.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant ProductOrderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {};
    if (section < 0 || section >= m_fields.size())
        return {};
    if (role == Qt::DisplayRole) {
        const auto it = m_headers.constFind(section);
        // A caption set with setHeaderData takes precedence; otherwise the field name is shown.
        return it != m_headers.constEnd() ? *it : QVariant(m_fields.at(section));
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

bool ProductOrderModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size()
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // EditRole and DisplayRole both store the same caption, which headerData returns for
    // DisplayRole.
    m_headers[section] = value;
    emit headerDataChanged(orientation, section, section);
    return true;
}

void ProductOrderModel::onAboutToBeReset()
{
    // modelAboutToBeReset and layoutAboutToBeChanged both land here; the flag keeps
    // beginResetModel from being called twice before one endResetModel.
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void ProductOrderModel::onReset()
{
    // Runs even when no reset was begun, so the columns, indexes and positions always follow the
    // snapshot.
    resolveColumns();
    rebuildIndexes();
    rebuildPositions();
    // endResetModel is called only to close a reset this model began.
    if (m_resetting) {
        m_resetting = false;
        endResetModel();
    }
}

void ProductOrderModel::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last)
{
    // While sorted, no block insert is announced: the new rows are shown one at a time in
    // onRowsInserted.
    if (parent.isValid() || isSorted())
        return;
    beginInsertRows({}, first, last);
}

void ProductOrderModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // The indexes take the new rows first, because sortedRows below reads them to find where each
    // row goes.
    const int count = last - first + 1;
    if (m_codeSource >= 0)
        m_codeIndex.insertRows(first, count, [this](int row) { return sourceText(row, m_codeSource); });
    if (m_nameSource >= 0)
        m_nameIndex.insertRows(first, count, [this](int row) { return sourceText(row, m_nameSource); });
    if (!isSorted()) {
        endInsertRows();
        return;
    }
    // Snapshot rows after the insert moved down; then each new row takes its sorted place,
    // shown one by one so views keep their current row.
    for (int& row : m_rows) {
        if (row >= first)
            row += count;
    }
    // target is the complete new order; only the rows first..last are still missing from m_rows.
    const std::vector<int> target = sortedRows();
    std::vector<std::pair<int, int>> placed; // (final position, snapshot row)
    // Example: m_rows [2, 0] after the shift, row 1 inserted (first = last = 1) and target [1, 2,
    // 0]: placed is (0, 1), so row 1 goes in at position 0. Positions come in ascending order, so
    // every earlier position already holds its final row when the next one is inserted.
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] >= first && target[i] <= last)
            placed.emplace_back(static_cast<int>(i), target[i]);
    }
    for (const auto& [position, row] : placed) {
        beginInsertRows({}, position, position);
        m_rows.insert(m_rows.begin() + position, row);
        endInsertRows();
    }
    // m_positions is rebuilt once, after all new rows are placed.
    rebuildPositions();
}

void ProductOrderModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Unsorted, the removal maps straight through as one block.
    if (!isSorted()) {
        beginRemoveRows({}, first, last);
        return;
    }
    // More than 64 rows are dropped with one reset instead of one signal per row; onRowsRemoved
    // ends that reset.
    m_bigRemoval = last - first + 1 > 64;
    if (m_bigRemoval) {
        beginResetModel();
        return;
    }
    // Take the rows out of the shown order from the bottom up; the snapshot still holds them.
    std::vector<int> positions;
    // All positions are read before any erase, while the snapshot still holds the rows and
    // m_positions still matches m_rows.
    for (int row = first; row <= last; ++row)
        positions.push_back(shownRow(row));
    // Erasing from the highest position down keeps the lower positions, already computed, pointing
    // at the right entries.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int position : positions) {
        if (position < 0)
            continue;
        beginRemoveRows({}, position, position);
        m_rows.erase(m_rows.begin() + position);
        endRemoveRows();
    }
}

void ProductOrderModel::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    // The indexes are renumbered for every removal, sorted or not.
    m_codeIndex.removeRows(first, count);
    m_nameIndex.removeRows(first, count);
    if (!isSorted()) {
        endRemoveRows();
        return;
    }
    if (m_bigRemoval) {
        // rebuildPositions reads the indexes, which have already lost the rows, so the new order
        // comes out whole.
        rebuildPositions();
        m_bigRemoval = false;
        endResetModel();
        return;
    }
    // Snapshot rows above the removed block move down by its size; e.g. with first = 2 and last =
    // 3, row 5 becomes row 3. The removed rows are already out of m_rows.
    for (int& row : m_rows) {
        if (row > last)
            row -= count;
    }
    // The inverse is rebuilt as in rebuildPositions, without re-reading the indexes.
    m_positions.assign(m_rows.size(), -1);
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_positions[static_cast<size_t>(m_rows[i])] = static_cast<int>(i);
}

void ProductOrderModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // A key column of -1 never counts as touched.
    const auto touches = [&](int column) {
        return column >= 0 && column >= topLeft.column() && column <= bottomRight.column();
    };
    const bool codeChanged = touches(m_codeSource);
    const bool nameChanged = touches(m_nameSource);
    // Only the key columns inside the changed range are re-read into the indexes.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (codeChanged)
            m_codeIndex.updateRow(row, sourceText(row, m_codeSource));
        if (nameChanged)
            m_nameIndex.updateRow(row, sourceText(row, m_nameSource));
    }
    // Rows move only if the changed key is the one sorted on; a name change under code order keeps
    // the layout.
    const bool moves = ((m_order == CodeAscending || m_order == CodeDescending) && codeChanged)
                       || ((m_order == NameAscending || m_order == NameDescending) && nameChanged);
    if (moves)
        reorderKeepingIndexes(m_order);
    // Each changed row is announced at its shown row after any reorder, across all columns, one
    // row at a time.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int shown = shownRow(row);
        if (shown >= 0)
            emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
    }
}
