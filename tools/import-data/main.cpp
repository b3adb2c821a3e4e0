// scales-import-data [--replace] <folder> [<data folder>]: puts the Products.DBF and Protocol.DBF of
// an existing installation into the program's data folder after checking both. Without a data
// folder it takes the Data folder beside the installed program.
#include "app/AppError.h"
#include "tools/import-data/DataImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// The usage text goes to stdout with exit code 0 for --help or -h, and to stderr with exit code 2
// for an unknown option or a wrong number of folders.
const char* const usage = "Usage: scales-import-data [--replace] <folder> [<data folder>]\n"
                          "Checks the Products.DBF and Protocol.DBF of <folder> and copies them into the data folder\n"
                          "(by default the Data folder beside the installed program). Tables there that hold rows are\n"
                          "replaced only with --replace, and are then moved to a folder beside it.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // As the other tools: --help answers, an unknown option is refused, "--" ends the options.
    DataImport::Options options;
    // Plain arguments are gathered here: the first is the source folder and the optional second is
    // the data folder; none or more than two is a usage error.
    QStringList folders;
    bool optionsEnd = false;
    // The program name is skipped. After a "--", every argument is taken as a folder, even one
    // that starts with '-'.
    for (const QString& a : app.arguments().mid(1)) {
        if (!optionsEnd && a == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            std::fputs(usage, stdout);
            return 0;
        } else if (!optionsEnd && a == QLatin1String("--replace")) {
            options.replace = true;
        } else if (!optionsEnd && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            std::fprintf(stderr, "unknown option %s\n%s", a.toLocal8Bit().constData(), usage);
            return 2;
        } else {
            folders << a;
        }
    }
    if (folders.isEmpty() || folders.size() > 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    options.source = folders.at(0);
    // Without a second folder, the target is the compiled-in INSTALLED_DATA path appended to the
    // program's own directory, then passed through QDir::cleanPath.
    options.target = folders.size() > 1
                         ? folders.at(1)
                         : QDir::cleanPath(app.applicationDirPath() + QStringLiteral("/" INSTALLED_DATA));
    // run gives this compiled-in group to a staged table only when no existing table of that name
    // is being replaced.
    options.group = QStringLiteral(OPERATORS_GROUP);
    try {
        const DataImport::Result result = DataImport::run(options);
        if (!result.movedAside.isEmpty())
            std::printf("%s\n",
                        qPrintable(QStringLiteral("Прежние таблицы перенесены в %1")
                                       .arg(QDir::toNativeSeparators(result.movedAside))));
        // The path is printed in canonical form, so a data folder reached through a link shows the
        // folder the tables actually went into.
        std::printf("%s\n",
                    qPrintable(QStringLiteral("Таблицы проверены и скопированы в %1: товаров %2, записей журнала %3")
                                   .arg(QDir::toNativeSeparators(QDir(options.target).canonicalPath()))
                                   .arg(result.products)
                                   .arg(result.protocol)));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    // Exit codes: 0 after a successful import or help, 1 when run throws AppError, 2 for a bad
    // command line.
    return 0;
}
