/*
 * Maps the save dialog's filters and file extensions to the two formats, turns words into a usable
 * file name, and sends a write to the CSV or XLSX writer.
 */
#include "export/ExportFile.h"

#include "export/CsvWriter.h"
#include "export/XlsxWriter.h"

namespace ExportFile {

QStringList filters()
{
    return {QStringLiteral("CSV (разделитель — точка с запятой) (*.csv)"), QStringLiteral("Книга Excel (*.xlsx)")};
}

Format formatOfFilter(const QString& filter)
{
    // Any filter without "*.xlsx", an empty one included, means CSV.
    return filter.contains(QStringLiteral("*.xlsx")) ? Format::Xlsx : Format::Csv;
}

Format formatOfPath(const QString& path, Format fallback)
{
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return Format::Xlsx;
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return Format::Csv;
    return fallback;
}

QString withExtension(const QString& path, Format format)
{
    // A path already ending in either extension is left alone, even when it disagrees with format.
    // This keeps the name exactly as the operator typed it.
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
        || path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return path;
    return path + (format == Format::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}

QString fileNameOf(const QString& words)
{
    QString name;
    // simplified() first trims the text and turns each run of whitespace, tabs and line breaks
    // included, into one space. For example, "Сводка 01/02" becomes "Сводка 01_02".
    for (QChar c : words.simplified())
        name += QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20 ? QChar(u'_') : c;
    return name;
}

void write(const Export::Table& table, const QString& path, Format format)
{
    if (format == Format::Xlsx)
        XlsxWriter::write(table, path);
    else
        CsvWriter::write(table, path);
}

} // namespace ExportFile
