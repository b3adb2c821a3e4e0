#include "app/AppWindows.h"
#include "app/ApplicationTitle.h"
#include "app/ScalesApplication.h"
#include "catalogue/fMain.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <clocale>

int main(int argc, char** argv)
{
    ScalesApplication app(argc, argv);
    // QApplication has taken the regional settings for numbers (setlocale(LC_ALL, "")), as the
    // program's number texts expect; make it explicit for the C library's conversions as well.
    std::setlocale(LC_ALL, "");
    setApplicationTitle(scalesApplicationTitle());

    // The interface is Russian whatever the system language, so Qt's own dialogs (the print
    // preview, the file dialog of "save as PDF") speak Russian too when the translation is there.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    QStringList arguments = app.arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    AppWindows windows(QCoreApplication::applicationFilePath(), arguments);
    windows.frmMain->show();
    return app.exec();
}
