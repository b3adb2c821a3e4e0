#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

// The command line of a tool that takes one folder: "--help" (or "-h") prints the usage and ends
// the tool with success; any other argument that begins with '-' is refused, as is a line without
// exactly one folder, with the usage on standard error and exit code 2. "--" ends the options, so
// a folder whose name begins with '-' can still be given ("tool -- -odd").
//
// Returns the exit code when the tool is to end here; otherwise stores the folder and returns none.
inline std::optional<int> folderArgument(const QStringList& arguments, const char* usage, QString& folder)
{
    QStringList folders;
    bool options = true;
    for (const QString& a : arguments.mid(1)) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            std::fputs(usage, stdout);
            return 0;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            std::fprintf(stderr, "unknown option %s\n%s", a.toLocal8Bit().constData(), usage);
            return 2;
        } else {
            folders << a;
        }
    }
    if (folders.size() != 1) {
        std::fputs(folders.isEmpty() ? "no folder given\n" : "more than one folder given\n", stderr);
        std::fputs(usage, stderr);
        return 2;
    }
    folder = folders.first();
    return std::nullopt;
}
