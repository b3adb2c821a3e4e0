#pragma once

#include <QAbstractTableModel>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <vector>

// A static snapshot of a query's rows, held in memory. The window that shows it may
// append, change and remove rows to mirror the statements it ran itself; nothing is ever
// written back to the table. Columns are the query's fields, addressed by name (any case).
class SnapshotModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SnapshotModel(QObject* parent = nullptr);

    // Replaces the contents with every row of an active select.
    void load(QSqlQuery& query);
    void clear();

    int fieldIndex(const QString& fieldName) const; // -1 when the snapshot has no such field
    QStringList fieldNames() const { return m_fields; }

    QVariant value(int row, const QString& fieldName) const;
    void setValue(int row, const QString& fieldName, const QVariant& value);
    int appendRow(const QVariantList& values = {}); // returns the new row's index
    void removeSnapshotRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_fields;
    std::vector<QVariantList> m_rows;
};
