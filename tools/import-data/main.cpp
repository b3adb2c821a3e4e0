// scales-import-data [--replace] <folder> [<data folder>]: puts the Products.DBF and Protocol.DBF of
// an existing installation into the program's data folder after checking both. Without a data
// folder it takes the Data folder beside the installed program.
#include "app/AppError.h"
#include "tools/import-data/DataImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    DataImport::Options options;
    options.replace = args.removeAll(QStringLiteral("--replace")) > 0;
    if (args.isEmpty() || args.size() > 2 || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr,
                     "Usage: scales-import-data [--replace] <folder> [<data folder>]\n"
                     "Checks the Products.DBF and Protocol.DBF of <folder> and copies them into the\n"
                     "data folder (default: %s). Tables there that hold rows are replaced only\n"
                     "with --replace, and are then moved to a folder beside it.\n",
                     qPrintable(QDir::cleanPath(app.applicationDirPath() + QStringLiteral("/" INSTALLED_DATA))));
        return 2;
    }
    options.source = args.at(0);
    options.target =
        args.size() > 1 ? args.at(1) : QDir::cleanPath(app.applicationDirPath() + QStringLiteral("/" INSTALLED_DATA));
    options.group = QStringLiteral(OPERATORS_GROUP);
    try {
        const DataImport::Result result = DataImport::run(options);
        if (!result.movedAside.isEmpty())
            std::printf("%s\n",
                        qPrintable(QStringLiteral("Прежние таблицы перенесены в %1")
                                       .arg(QDir::toNativeSeparators(result.movedAside))));
        std::printf("%s\n",
                    qPrintable(QStringLiteral("Таблицы проверены и скопированы в %1: товаров %2, записей журнала %3")
                                   .arg(QDir::toNativeSeparators(QDir(options.target).canonicalPath()))
                                   .arg(result.products)
                                   .arg(result.protocol)));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
