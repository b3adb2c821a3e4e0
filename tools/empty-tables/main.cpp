// scales-empty-tables <folder>: creates an empty Products.DBF and Protocol.DBF for a fresh
// installation. It never overwrites: when either file exists it stops with a message.
#include "app/AppError.h"
#include "data/TableDefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr,
                     "Usage: scales-empty-tables <folder>\n"
                     "Creates an empty Products.DBF and Protocol.DBF in the folder.\n");
        return 2;
    }
    const QString folder = args.at(1);
    try {
        TableDefs::createEmptyTables(folder);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n",
                qPrintable(QStringLiteral("Созданы %1 и %2 в %3")
                               .arg(TableDefs::productsFileName(),
                                    TableDefs::protocolFileName(),
                                    QDir::toNativeSeparators(QDir(folder).absolutePath()))));
    return 0;
}
