#pragma once

#include "export/ExportTable.h"

#include <QString>

class QWidget;

// The "Экспорт" command of the windows: asks where to save (CSV or XLSX, in the save dialog that
// remembers its folder) and writes the table there. Returns the path written, empty when the
// operator cancelled; throws AppError when the file cannot be written.
namespace ExportDialog {

QString save(QWidget* parent, const Export::Table& table, const QString& proposedBaseName);

} // namespace ExportDialog
