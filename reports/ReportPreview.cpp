/*
 * Shows a prepared report in a maximised print preview and lets the operator save it as a PDF file
 * from an extra toolbar action. The preview asks for pages through paintRequested, answered by
 * ReportRenderer::print. The action calls savePdf, which asks for a path and writes the file with
 * ReportRenderer::writePdf. Exceptions from both handlers go through runGuarded.
 */
#include "reports/ReportPreview.h"

#include "app/AppExceptionHook.h"
#include "app/FileDialog.h"
#include "export/ExportFile.h"
#include "reports/ReportRenderer.h"

#include <QAction>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace ReportPreview {

bool savePdf(const PreparedReport& report, QWidget* parent, const QString& fileName)
{
    // Without a given name a default one is proposed; it passes through ExportFile::fileNameOf
    // before the extension is added.
    const QString name = ExportFile::fileNameOf(fileName.isEmpty() ? QStringLiteral("Отчет") : fileName);
    FileDialog::Choice choice = FileDialog::getSaveFileName(
        parent, QStringLiteral("Сохранить в PDF"), name + QStringLiteral(".pdf"), {QStringLiteral("PDF (*.pdf)")});
    // An empty path means the operator cancelled the dialog.
    if (choice.path.isEmpty())
        return false;
    QString path = choice.path;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
        // A name typed without its extension names another file, which may exist too.
        if (!FileDialog::confirmReplace(parent, path))
            return false;
    }
    ReportRenderer::writePdf(report, path);
    return true;
}

void exec(const PreparedReport& report, QWidget* parent, const QString& fileName)
{
    QPrinter printer(QPrinter::HighResolution);
    // The printer starts with the report's own paper and margins, so the preview shows the pages
    // as they were laid out.
    printer.setPageLayout(ReportRenderer::pageLayout(report));
    printer.setDocName(QStringLiteral("Отчет"));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // Errors inside the preview's own handlers are reported here, not thrown through it.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report](QPrinter* target) {
        runGuarded([&] { ReportRenderer::print(report, *target); });
    });
    // The action is added only if the dialog has a toolbar child, on the first one found.
    if (QToolBar* toolbar = dialog.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        QAction* savePdf = toolbar->addAction(QStringLiteral("PDF"));
        savePdf->setToolTip(QStringLiteral("Сохранить в PDF"));
        // fileName is captured by value; report and dialog by reference, which holds because
        // dialog.exec() blocks until the window closes.
        QObject::connect(savePdf, &QAction::triggered, &dialog, [&report, &dialog, fileName] {
            runGuarded([&] { ReportPreview::savePdf(report, &dialog, fileName); });
        });
    }
    dialog.exec();
}

} // namespace ReportPreview
