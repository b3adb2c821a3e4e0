/*
 * Keeps named parameters, matched without regard to letter case, and runs the joined statement
 * lines into a snapshot model. open() always closes first, so a run that throws leaves the query
 * closed with no rows.
 */
#include "reports/ReportQuery.h"

#include "reports/ReportStatements.h"

void ReportQuery::setParam(const QString& name, const QVariant& value)
{
    for (SqlParam& param : m_params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            param.value = value;
            return;
        }
    }
    // A new name is appended; setting a name twice keeps one entry with the latest value.
    m_params.push_back({name, value});
}

QVariant ReportQuery::param(const QString& name) const
{
    for (const SqlParam& param : m_params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return param.value;
    }
    return {};
}

void ReportQuery::open(Database& database)
{
    close();
    const QString statement = ReportStatements::text(lines);
    // Only the parameters the statement names are passed.
    SqlParams used;
    for (const SqlParam& param : m_params) {
        // The test is textual, so a parameter named Date also counts as used when the statement
        // holds :DateS.
        if (statement.contains(QLatin1Char(':') + param.name, Qt::CaseInsensitive))
            used.push_back(param);
    }
    QSqlQuery query = database.exec(statement, used);
    m_model.load(query);
    m_active = true;
}

void ReportQuery::close()
{
    // Nothing is cleared when the query is already closed and empty.
    if (!m_active && m_model.rowCount() == 0)
        return;
    m_active = false;
    m_model.clear();
}
