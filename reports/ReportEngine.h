#pragma once

#include "reports/PreparedReport.h"
#include "reports/ReportDataset.h"
#include "reports/ReportTemplate.h"

#include <QHash>
#include <QString>

// The report component: it holds one definition at a time, the datasets bound to it and the
// report variables, and prepares the pages.
class ReportEngine
{
public:
    // Discards the previous definition entirely (bands, datasets, variables, page setup), then
    // reads the file if it exists and returns whether it did. A missing file leaves an empty
    // definition, which prepares as one blank page. A file that cannot be read or is not a
    // valid template throws ReportError and also leaves the definition empty.
    bool loadFromFile(const QString& path);
    void loadFromData(const QByteArray& xml);
    void clear();
    const ReportTemplate& definition() const { return m_template; }

    // Binds a dataset under a name (any case); nullptr unbinds it. The dataset must outlive
    // every prepare() that uses it.
    void bindDataset(const QString& name, const ReportDataset* dataset);

    // Sets a variable to an expression: looked up without regard to case, added when missing.
    void setVariable(const QString& name, const QString& expression);
    // The variable's expression, or a null string when there is none.
    QString variable(const QString& name) const;
    const std::vector<ReportVariable>& variables() const { return m_variables; }

    // Lays the bands out over as many pages as the data needs. Every fault (an unknown field
    // or variable, an expression that cannot be evaluated) throws ReportError before any page
    // is returned, so there is never half a report.
    PreparedReport prepare() const;

private:
    ReportTemplate m_template;
    std::vector<ReportVariable> m_variables;
    QHash<QString, const ReportDataset*> m_datasets; // by lower-case name
};
