/*
 * Runs the export save dialog. It proposes a cleaned file name, takes the format from a typed
 * extension or else from the chosen filter, adds a missing extension, and writes the table through
 * ExportFile.
 */
#include "export/ExportDialog.h"

#include "app/FileDialog.h"
#include "export/ExportFile.h"

namespace ExportDialog {

QString save(QWidget* parent, const Export::Table& table, const QString& proposedBaseName)
{
    const QStringList filters = ExportFile::filters();
    const FileDialog::Choice choice = FileDialog::getSaveFileName(
        parent, QStringLiteral("Экспорт"), ExportFile::fileNameOf(proposedBaseName) + QStringLiteral(".csv"), filters);
    if (choice.path.isEmpty())
        return {};
    // An extension typed by the operator outranks the filter. For example, "report.xlsx" chosen
    // under the CSV filter is written as XLSX.
    const ExportFile::Format format = ExportFile::formatOfPath(choice.path, ExportFile::formatOfFilter(choice.filter));
    const QString path = ExportFile::withExtension(choice.path, format);
    // A name typed without its extension names another file, which may exist too.
    if (path != choice.path && !FileDialog::confirmReplace(parent, path))
        return {};
    ExportFile::write(table, path, format);
    return path;
}

} // namespace ExportDialog
