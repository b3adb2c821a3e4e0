#pragma once

#include "export/ExportTable.h"

#include <QByteArray>

// The table as the CSV that Russian spreadsheet programs open directly: UTF-8 with a byte-order
// mark, ';' between fields, the decimal comma, dates as dd.mm.yyyy, records ended by CR LF.
// A field holding ';', '"', a line break or blanks at its ends is quoted, its quotes doubled.
namespace CsvWriter {

QByteArray toCsv(const Export::Table& table);
// Writes the file whole or not at all; throws AppError with the file's name on failure.
void write(const Export::Table& table, const QString& path);

} // namespace CsvWriter
