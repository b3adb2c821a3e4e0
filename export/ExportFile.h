#pragma once

#include "export/ExportTable.h"

#include <QString>
#include <QStringList>

// The two file formats of an export, chosen by the file's extension.
namespace ExportFile {

enum class Format { Csv, Xlsx };

// The save dialog's filters, CSV first; the format of a chosen filter.
QStringList filters();
Format formatOfFilter(const QString& filter);
// The format a file name asks for by its extension; `fallback` when it names neither.
Format formatOfPath(const QString& path, Format fallback);
// The path with the format's extension added when it has neither extension.
QString withExtension(const QString& path, Format format);

// A file name made of the given words (a report's name, its period): characters that a file
// name cannot hold are replaced by '_'.
QString fileNameOf(const QString& words);

// Writes the table in the format; throws AppError with the file's name on failure.
void write(const Export::Table& table, const QString& path, Format format);

} // namespace ExportFile
