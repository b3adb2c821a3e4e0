/*
 * Turns an Export::Table into CSV text and writes it to disk. toCsv passes the header row, each
 * data row and the optional totals row through appendRecord. appendRecord formats each cell with
 * field, and field quotes text through quoted. write builds all the bytes first and then hands
 * them to QSaveFile, so the target is replaced only when commit succeeds.
 */
#include "export/CsvWriter.h"

#include "app/AppError.h"

#include <QDate>
#include <QDir>
#include <QSaveFile>

namespace CsvWriter {

namespace {

QString quoted(const QString& text)
{
    // The isEmpty test keeps front() and back() off an empty string. Blanks at either end force
    // quotes so that they stay part of the value.
    const bool needsQuotes = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')
                             || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    QString inner = text;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString field(const QVariant& value, const Export::Column& column)
{
    // The cell's QVariant type decides its text, not the column's kind. A value that cellValue
    // kept as a QString lands in default and is quoted like any text. Example: 2.5 with 3 decimals
    // gives "2.500", then "2,500"; numbers never need quotes.
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return Export::numberText(value.toDouble(), column.decimals).replace(u'.', u',');
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return quoted(value.toString());
    }
}

void appendRecord(QString& out, const QVariantList& values, const QList<Export::Column>& columns)
{
    for (int c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out += u';';
        // values.value(c) gives an invalid QVariant past the row's end, so a short row ends in
        // empty fields. Extra values beyond the columns are never written.
        out += field(values.value(c), columns[c]);
    }
    out += QStringLiteral("\r\n");
}

} // namespace

QByteArray toCsv(const Export::Table& table)
{
    QString out;
    QVariantList headers;
    for (const Export::Column& column : table.columns)
        headers << column.header;
    appendRecord(out, headers, table.columns);
    for (const QVariantList& row : table.rows)
        appendRecord(out, row, table.columns);
    if (!table.totals.isEmpty())
        appendRecord(out, table.totals, table.columns);
    // The byte-order mark goes before the UTF-8 text, as the header comment requires.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

void write(const Export::Table& table, const QString& path)
{
    QSaveFile file(path);
    const QByteArray bytes = toCsv(table);
    // Once one test fails, the || skips the later ones. Without commit, QSaveFile discards its
    // temporary copy, and any file already at path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw AppError(
            QStringLiteral("Не удалось записать файл %1: %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

} // namespace CsvWriter
