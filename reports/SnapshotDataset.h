#pragma once

#include "reports/ReportDataset.h"

class SnapshotModel;

// A report dataset over the rows of a snapshot. Fields named as dates, which the tables give
// as "YYYY-MM-DD" text, are handed to the report as dates so they print in the system's form.
class SnapshotDataset : public ReportDataset
{
public:
    explicit SnapshotDataset(const SnapshotModel* model, QStringList dateFields = {});

    int rowCount() const override;
    QStringList fieldNames() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;

private:
    const SnapshotModel* m_model;
    QStringList m_fields;
    QList<bool> m_isDate;
};
