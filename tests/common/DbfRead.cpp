/*
 * Runs python3 with an embedded dbfread script over a .DBF path and turns the script's output into
 * a DbfReadResult. The first non-blank output line is a JSON array of field names, and each later
 * line is one record's values. The script decodes each value as cp1251 and strips it. A process
 * that times out, crashes or exits nonzero yields only an error that includes its stderr. column()
 * finds a field's position and then takes that slot from every row.
 */
#include "tests/common/DbfRead.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

const char* const kScript = R"(import json, sys
import dbfread
table = dbfread.DBF(sys.argv[1], raw=True, load=False)
print(json.dumps(table.field_names))
for record in table:
    print(json.dumps([v.decode('cp1251', 'replace').strip() for v in record.values()]))
)";

QStringList strings(const QJsonArray& array)
{
    QStringList list;
    for (const QJsonValue& v : array)
        list.append(v.toString());
    return list;
}

} // namespace

QStringList DbfReadResult::column(const QString& name) const
{
    // If the name is absent, indexOf gives -1 and row.value(-1) yields an empty string, so the
    // result has one empty string per row rather than an error.
    const int at = fields.indexOf(name);
    QStringList values;
    for (const QStringList& row : rows)
        values.append(row.value(at));
    return values;
}

DbfReadResult readWithDbfread(const QString& path)
{
    DbfReadResult result;
    // Debian's interpreter, where python3-dbfread is installed, even when another one is first
    // on the path.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    // The script has 60 seconds; a hang past that counts as a failure, like a nonzero exit.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("python3-dbfread failed on %1: %2 %3")
                           .arg(path, process.errorString(), QString::fromLocal8Bit(process.readAllStandardError()));
        return result;
    }
    // Output ends with a newline, so the split leaves an empty last piece, which the blank-line
    // check skips.
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonArray array = QJsonDocument::fromJson(line).array();
        // A line that is not valid JSON parses to an empty array; while fields are still empty,
        // such a line leaves them empty, so the next line is taken as the field names.
        if (result.fields.isEmpty())
            result.fields = strings(array);
        else
            result.rows.append(strings(array));
    }
    // A table with fields but no records is still ok; only a missing field-name line fails.
    result.ok = !result.fields.isEmpty();
    if (!result.ok)
        result.error = QStringLiteral("python3-dbfread gave no fields for %1").arg(path);
    return result;
}
