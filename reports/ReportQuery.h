#pragma once

#include "data/Database.h"
#include "data/SnapshotModel.h"

#include <QStringList>

// A result query of the reports window: its statement lines, its named parameters and the
// snapshot of rows it read. It is either closed (no rows, nothing shown) or open.
class ReportQuery
{
public:
    QStringList lines;

    void setParam(const QString& name, const QVariant& value);
    // The parameter's current value (null when it was never set).
    QVariant param(const QString& name) const;
    const SqlParams& params() const { return m_params; }

    // Runs the statement and keeps every row it returns; throws AppError when it cannot run.
    void open(Database& database);
    void close();
    bool isActive() const { return m_active; }
    int rowCount() const { return m_active ? m_model.rowCount() : 0; }

    SnapshotModel* model() { return &m_model; }
    const SnapshotModel* model() const { return &m_model; }

private:
    SqlParams m_params;
    SnapshotModel m_model;
    bool m_active = false;
};
