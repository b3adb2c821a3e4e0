/*
 * Shows the snapshot rows as seven read-only display columns. kColumns ties each column number to
 * its field, caption and alignment. data() fetches the field from the source and formats dates,
 * weights and counts for display. The model keeps no rows of its own: it resets whenever the
 * source resets, adds or removes rows, and reports any value change as a change of the whole
 * table.
 */
#include "weighing/ProtocolListModel.h"

#include "app/MyStrLib.h"
#include "data/SnapshotModel.h"

#include <QDate>
#include <QLocale>

namespace {

// One entry per Column value.
struct ColumnInfo
{
    const char* field;
    const char* caption;
    Qt::Alignment alignment;
};

// The order must follow the Column enum, because fieldOf, data() and headerData index this array
// by column number.
const ColumnInfo kColumns[ProtocolListModel::ColumnCount] = {
    {"PROD_CODE", "Код товара", Qt::AlignLeft | Qt::AlignVCenter},
    {"OPER_DATE", "Дата", Qt::AlignCenter},
    {"OPER_TIME", "Время", Qt::AlignCenter},
    {"WEIGHT_TOT", "Масса, кг", Qt::AlignRight | Qt::AlignVCenter},
    {"WEIGHT_US", "Масса шт., г", Qt::AlignRight | Qt::AlignVCenter},
    {"QUANT", "Кол-во, шт.", Qt::AlignRight | Qt::AlignVCenter},
    {"WEIGHT_ACC", "Погр. изм.", Qt::AlignRight | Qt::AlignVCenter},
};

// A null value gives an empty cell, and a value that does not convert to a double is shown as its
// trimmed text. Only real numbers go through floatToStr.
QString numberText(const QVariant& value)
{
    if (value.isNull())
        return {};
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return value.toString().trimmed();
    return floatToStr(d);
}

} // namespace

ProtocolListModel::ProtocolListModel(SnapshotModel* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source)
{
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ProtocolListModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, &ProtocolListModel::endResetModel);
    // Rows added or removed one by one and changed values: the simplest faithful mirror is a reset.
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, reset);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
    // The source's own indices are not mapped; the whole table is reported changed instead. The
    // row check avoids asking for index(-1, …) on an empty table.
    connect(source, &QAbstractItemModel::dataChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    });
}

QString ProtocolListModel::fieldOf(int column)
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return QString::fromLatin1(kColumns[column].field);
}

int ProtocolListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->rowCount();
}

int ProtocolListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProtocolListModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range rows or columns, or a missing source, give an empty QVariant for every role.
    if (!index.isValid() || !m_source || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const int column = index.column();
    // Alignment is answered for each column, before the role is narrowed to display text.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[column].alignment);
    if (role != Qt::DisplayRole)
        return {};
    const QVariant value = m_source->value(index.row(), fieldOf(column));
    switch (column) {
    case OperDate: {
        // The date may arrive as a QDate or as ISO text. Text that does not parse as a date is
        // shown unchanged.
        const QDate date = value.typeId() == QMetaType::QDate
                               ? value.toDate()
                               : QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : value.toString();
    }
    case WeightTot: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // A null or non-numeric weight leaves the cell empty; otherwise formatGrouped gets the
        // value with 3 as its second argument.
        return value.isNull() || !ok ? QString() : formatGrouped(d, 3);
    }
    case Quant:
    case WeightAcc:
        return numberText(value);
    // ProdCode, OperTime and WeightUS are shown as their trimmed text.
    default:
        return value.toString().trimmed();
    }
}

QVariant ProtocolListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal captions come from kColumns; vertical headers go to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(kColumns[section].caption);
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ProtocolListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
