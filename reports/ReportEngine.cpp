/*
 * Keeps one parsed template, a working list of report variables and the bound datasets, and passes
 * all three to a fresh ReportBuilder on each prepare(). Every load starts with clear(), so a load
 * that fails leaves an empty definition rather than a mix of old and new. The variables start as a
 * copy of the template's own list, and setVariable() then overrides or extends that copy. Datasets
 * are stored under lower-case names, so binding and unbinding ignore letter case.
 */
#include "reports/ReportEngine.h"

#include "reports/ReportBuilder.h"
#include "reports/ReportError.h"

#include <QFile>
#include <QFileInfo>

namespace {
// A template larger than this is not one of ours.
constexpr qint64 MaxTemplateBytes = 16 * 1024 * 1024;
} // namespace

void ReportEngine::clear()
{
    m_template = ReportTemplate();
    m_variables.clear();
    m_datasets.clear();
}

bool ReportEngine::loadFromFile(const QString& path)
{
    // Cleared before the existence check, so a missing file leaves an empty definition and returns
    // false.
    clear();
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Не удалось открыть шаблон отчета «%1»: %2.").arg(path, file.errorString()));
    // The size is checked before readAll(), so an oversized file is never read into memory.
    if (file.size() > MaxTemplateBytes)
        throw ReportError(QStringLiteral("Шаблон отчета «%1» слишком велик.").arg(path));
    const QByteArray xml = file.readAll();
    try {
        loadFromData(xml);
    } catch (const ReportError& error) {
        throw ReportError(QStringLiteral("Шаблон отчета «%1»: %2").arg(path, error.message()));
    }
    return true;
}

void ReportEngine::loadFromData(const QByteArray& xml)
{
    clear();
    // The template is replaced only after parse() returns; a parse that throws leaves the cleared
    // one in place.
    ReportTemplate parsed = ReportTemplate::parse(xml);
    m_template = std::move(parsed);
    // A copy, so setVariable() never alters the template's own list, and the next load resets it.
    m_variables = m_template.variables;
}

void ReportEngine::bindDataset(const QString& name, const ReportDataset* dataset)
{
    if (dataset)
        m_datasets.insert(name.toLower(), dataset);
    else
        m_datasets.remove(name.toLower());
}

void ReportEngine::setVariable(const QString& name, const QString& expression)
{
    for (ReportVariable& variable : m_variables) {
        if (variable.name.compare(name, Qt::CaseInsensitive) == 0) {
            variable.expression = expression;
            return;
        }
    }
    m_variables.push_back({name, expression, QString()});
}

QString ReportEngine::variable(const QString& name) const
{
    for (const ReportVariable& variable : m_variables) {
        if (variable.name.compare(name, Qt::CaseInsensitive) == 0)
            return variable.expression.isNull() ? QStringLiteral("") : variable.expression;
    }
    return QString();
}

PreparedReport ReportEngine::prepare() const
{
    // A new builder per call, so no layout state carries over from one prepare() to the next.
    ReportBuilder builder(m_template, m_variables, m_datasets);
    return builder.build();
}
