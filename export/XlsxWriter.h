#pragma once

#include "export/ExportTable.h"

// The table as an Excel workbook of one sheet (libxlsxwriter): numbers and dates as real cells
// with display formats, a bold header row that stays in view, a bold totals row, column widths
// that fit the longest text.
namespace XlsxWriter {

// Writes the file whole or not at all; throws AppError with the file's name on failure.
void write(const Export::Table& table, const QString& path);

// A sheet name the format accepts: without []:*?/\, at most 31 characters, never empty.
QString sheetName(const QString& wanted);

} // namespace XlsxWriter
