/*
 * Derives the program's file paths from its executable path and scans the arguments for the log
 * switch.
 */
#include "app/StartupPaths.h"

QString pathWithoutExtension(const QString& executablePath)
{
    // Example: "/opt/s/scales.bin" gives "/opt/s/scales"; a dot in a folder or at the name's
    // start, as in "/opt/s/.cfg", is not past nameStart, so the path stays whole.
    const int nameStart = executablePath.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = executablePath.lastIndexOf(QLatin1Char('.'));
    if (dot > nameStart)
        return executablePath.left(dot);
    return executablePath;
}

StartupPaths StartupPaths::fromExecutable(const QString& executablePath)
{
    StartupPaths paths;
    paths.AppFolder = executablePath.left(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
    paths.LogPrefix = pathWithoutExtension(executablePath);
    paths.SettingsFileName = paths.LogPrefix + QStringLiteral(".ini");
    paths.DataFolder = paths.AppFolder + QStringLiteral("Data");
    return paths;
}

bool exchangeLogSwitch(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.toUpper() == QLatin1String("/L"))
            return true;
    }
    return false;
}
