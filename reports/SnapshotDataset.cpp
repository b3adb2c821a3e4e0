/*
 * Adapts a SnapshotModel to the ReportDataset interface for printing. The field list is read once
 * at construction. value() reads the model by field name and passes fields listed as dates through
 * ReportValue::asDate.
 */
#include "reports/SnapshotDataset.h"

#include "data/SnapshotModel.h"
#include "reports/ReportValue.h"

SnapshotDataset::SnapshotDataset(const SnapshotModel* model, QStringList dateFields)
    : m_model(model), m_fields(model->fieldNames())
{
    // m_isDate runs parallel to m_fields, with one flag per field, and names are matched without
    // regard to case.
    for (const QString& field : std::as_const(m_fields))
        m_isDate.append(dateFields.contains(field, Qt::CaseInsensitive));
}

int SnapshotDataset::rowCount() const
{
    return m_model->rowCount();
}

QStringList SnapshotDataset::fieldNames() const
{
    return m_fields;
}

int SnapshotDataset::fieldIndex(const QString& name) const
{
    return m_model->fieldIndex(name);
}

QVariant SnapshotDataset::value(int row, int field) const
{
    // An out-of-range field index gives an invalid QVariant rather than reaching the model.
    if (field < 0 || field >= m_fields.size())
        return {};
    const QVariant value = m_model->value(row, m_fields.at(field));
    return m_isDate.at(field) ? ReportValue::asDate(value) : value;
}
