/*
 * Copies every row of a query into memory and serves it as a flat Qt table model. load passes each
 * value through storeValue, so a server's QDate and int arrive as the ISO text and 64-bit integers
 * the .DBF store gives. The editing methods change single rows and emit the matching model
 * signals, so attached views update. Fields are found by a case-insensitive linear search.
 */
#include "data/SnapshotModel.h"

#include <QDate>
#include <QSqlRecord>

namespace {

// Values as the .DBF store gives them, whichever store the query ran on: a day as its ISO text,
// whole numbers as 64-bit integers. A database server hands out QDate and int instead.
QVariant storeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        // A null stays null but takes the type the .DBF store would give, so callers testing the
        // type see the same one from either store.
        return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(value.toDate().toString(Qt::ISODate));
    case QMetaType::Int:
    case QMetaType::Short:
        // Short and Int widen to LongLong; every other type, LongLong included, passes through.
        return value.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(value.toLongLong());
    default:
        return value;
    }
}

} // namespace

SnapshotModel::SnapshotModel(QObject* parent) : QAbstractTableModel(parent) { }

void SnapshotModel::load(QSqlQuery& query)
{
    // Resetting around the whole reload tells views to drop everything at once; an inactive query
    // leaves the model empty.
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    if (query.isActive()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            m_fields << record.fieldName(i).toUpper(); // a server folds names to lower case
        // A forward-only query already stepped into cannot go back: it is read from its row.
        const bool any = query.at() == QSql::BeforeFirstRow ? query.next()
                         : query.isForwardOnly()            ? query.isValid()
                                                            : query.first();
        for (bool more = any; more; more = query.next()) {
            QVariantList row;
            row.reserve(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i)
                row << storeValue(query.value(i));
            m_rows.push_back(std::move(row));
        }
    }
    endResetModel();
}

void SnapshotModel::clear()
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    endResetModel();
}

int SnapshotModel::fieldIndex(const QString& fieldName) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // The first match wins when two fields differ only in letter case.
        if (m_fields[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant SnapshotModel::value(int row, const QString& fieldName) const
{
    const int column = fieldIndex(fieldName);
    // An unknown field or a row out of range yields an invalid QVariant.
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    return m_rows[size_t(row)].value(column);
}

void SnapshotModel::setValue(int row, const QString& fieldName, const QVariant& value)
{
    const int column = fieldIndex(fieldName);
    if (row < 0 || row >= rowCount() || column < 0)
        return;
    m_rows[size_t(row)][column] = value;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed);
}

int SnapshotModel::appendRow(const QVariantList& values)
{
    const int row = rowCount();
    // Extra values are dropped and missing ones become invalid QVariants, so every row has exactly
    // one entry per field.
    QVariantList newRow = values.mid(0, m_fields.size());
    while (newRow.size() < m_fields.size())
        newRow << QVariant();
    beginInsertRows({}, row, row);
    m_rows.push_back(std::move(newRow));
    endInsertRows();
    return row;
}

void SnapshotModel::removeSnapshotRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

int SnapshotModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: child indexes have no rows or columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SnapshotModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant SnapshotModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // Only the display and edit roles carry data.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_rows[size_t(index.row())].value(index.column());
}

QVariant SnapshotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_fields.size() ? QVariant(m_fields[section]) : QVariant();
    // The vertical header numbers rows from one.
    return section + 1;
}
