#include "reports/ReportPreview.h"

#include "app/AppExceptionHook.h"
#include "reports/ReportRenderer.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace ReportPreview {

void exec(const PreparedReport& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportRenderer::pageLayout(report));
    printer.setDocName(QStringLiteral("Отчет"));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // Errors inside the preview's own handlers are reported here, not thrown through it.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report](QPrinter* target) {
        RunGuarded([&] { ReportRenderer::print(report, *target); });
    });
    if (QToolBar* toolbar = dialog.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        QAction* savePdf = toolbar->addAction(QStringLiteral("PDF"));
        savePdf->setToolTip(QStringLiteral("Сохранить в PDF"));
        QObject::connect(savePdf, &QAction::triggered, &dialog, [&report, &dialog] {
            const QString path = QFileDialog::getSaveFileName(&dialog,
                                                              QStringLiteral("Сохранить в PDF"),
                                                              QDir::home().filePath(QStringLiteral("Отчет.pdf")),
                                                              QStringLiteral("PDF (*.pdf)"));
            if (!path.isEmpty())
                RunGuarded([&] { ReportRenderer::writePdf(report, path); });
        });
    }
    dialog.exec();
}

} // namespace ReportPreview
