#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

// The command line of a tool with options and positional words (a command and its folder). Options
// in valueOptions take a value ("--host NAME" or "--host=NAME"); options in flagOptions take none.
// "--help" (or "-h") prints the usage and ends with success; any other argument that begins with
// '-' and is not listed, or a value option without its value, is refused with the usage on standard
// error and exit code 2. "--" ends the options. The caller checks the positional words.
struct ToolLine
{
    QStringList words; // the positional arguments, in order
    QStringList flags; // the flag options given, as written ("--force")
    QList<QPair<QString, QString>> values; // the value options given, ("--host", "db1")

    bool has(const char* flag) const { return flags.contains(QLatin1String(flag)); }
    QString value(const char* option) const
    {
        QString found;
        for (const auto& v : values) {
            if (v.first == QLatin1String(option))
                found = v.second;
        }
        return found;
    }
};

inline std::optional<int> toolLine(const QStringList& arguments,
                                   const char* usage,
                                   const QStringList& valueOptions,
                                   const QStringList& flagOptions,
                                   ToolLine& line)
{
    bool options = true;
    const QStringList args = arguments.mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            std::fputs(usage, stdout);
            return 0;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            const QString name = a.section(QLatin1Char('='), 0, 0);
            if (flagOptions.contains(a)) {
                line.flags << a;
            } else if (valueOptions.contains(name) && a.contains(QLatin1Char('='))) {
                line.values.append({name, a.section(QLatin1Char('='), 1)});
            } else if (valueOptions.contains(a) && i + 1 < args.size()) {
                line.values.append({a, args.at(++i)});
            } else if (valueOptions.contains(a)) {
                std::fprintf(stderr, "option %s needs a value\n%s", a.toLocal8Bit().constData(), usage);
                return 2;
            } else {
                std::fprintf(stderr, "unknown option %s\n%s", a.toLocal8Bit().constData(), usage);
                return 2;
            }
        } else {
            line.words << a;
        }
    }
    return std::nullopt;
}

// The command line of a tool that takes one folder: "--help" (or "-h") prints the usage and ends
// the tool with success; any other argument that begins with '-' is refused, as is a line without
// exactly one folder, with the usage on standard error and exit code 2. "--" ends the options, so
// a folder whose name begins with '-' can still be given ("tool -- -odd").
//
// Returns the exit code when the tool is to end here; otherwise stores the folder and returns none.
inline std::optional<int> folderArgument(const QStringList& arguments, const char* usage, QString& folder)
{
    ToolLine line;
    if (const auto code = toolLine(arguments, usage, {}, {}, line))
        return code;
    if (line.words.size() != 1) {
        std::fputs(line.words.isEmpty() ? "no folder given\n" : "more than one folder given\n", stderr);
        std::fputs(usage, stderr);
        return 2;
    }
    folder = line.words.first();
    return std::nullopt;
}
