// scales-empty-tables <folder>: creates an empty Products.DBF and Protocol.DBF for a fresh
// installation. It never overwrites: when either file exists it stops with a message.
#include "app/AppError.h"
#include "data/TableDefs.h"
#include "tools/ToolArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

// Reads exactly one folder through folderArgument, which also handles --help and bad arguments. It
// then creates both empty tables and reports where they were made.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString folder;
    if (const auto exitCode = folderArgument(app.arguments(),
                                             "Usage: scales-empty-tables <folder>\n"
                                             "       scales-empty-tables --help\n"
                                             "Creates an empty Products.DBF and Protocol.DBF in the folder (made when\n"
                                             "missing). Never overwrites: when either file exists it stops.\n"
                                             "A folder whose name begins with '-' follows \"--\".\n",
                                             folder))
        return *exitCode;
    try {
        // Any AppError raised while creating the tables ends the tool with exit code 1 after
        // printing its message. Nothing is printed on standard output in that case.
        TableDefs::createEmptyTables(folder);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    // The success line names both files and the folder as an absolute path, written with the
    // platform's own separators.
    std::printf("%s\n",
                qPrintable(QStringLiteral("Созданы %1 и %2 в %3")
                               .arg(TableDefs::productsFileName(),
                                    TableDefs::protocolFileName(),
                                    QDir::toNativeSeparators(QDir(folder).absolutePath()))));
    return 0;
}
