#pragma once

#include <QString>
#include <QStringList>

// The files the program finds beside its executable, all derived from the executable's full
// path (in Qt's form, with "/" separators). Kept apart from the main window so the window can
// be started on any folder and the derivation can be checked on its own.
struct StartupPaths
{
    QString AppFolder; // the executable's folder, ending with "/"
    QString SettingsFileName; // the path with its extension replaced by ".ini", appended where none
    QString DataFolder; // AppFolder + "Data", no trailing separator
    QString LogPrefix; // the path less its extension; the exchange log adds "_COMOut.log"/"_COMIn.log"

    static StartupPaths fromExecutable(const QString& executablePath);
};

// The executable's path without its extension: the part after the last "." of the file name,
// when the name has one that is not its first character. A bare name stays whole.
QString pathWithoutExtension(const QString& executablePath);

// True when any argument, in any letter case, is exactly "/L". The arguments exclude the
// program's own path; every other argument is ignored.
bool exchangeLogSwitch(const QStringList& arguments);
