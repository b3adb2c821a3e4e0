// scales-db: makes the tables on a PostgreSQL server, moves a .DBF pair onto it and writes one back.
#include "app/AppError.h"
#include "tools/ToolArguments.h"
#include "tools/scales-db/ServerStore.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Shown after every argument error by badArguments and also handed to toolLine with the option
// lists. Its exit-status sentence describes what main returns: 0 after a finished command, 1 when
// the store throws AppError, 2 from badArguments.
const char* const Usage =
    "Usage: scales-db [options] init\n"
    "       scales-db [options] import [--force] <data folder>\n"
    "       scales-db [options] export <data folder>\n"
    "\n"
    "init    creates the schemas products and protocol with their tables on an empty database.\n"
    "import  copies Products.DBF and Protocol.DBF of <data folder> to the server (making the tables\n"
    "        when missing) and checks the counts and sums of both tables before it commits. Tables\n"
    "        that hold rows are replaced only with --force.\n"
    "export  writes the server's tables to a new Products.DBF and Protocol.DBF in <data folder>,\n"
    "        which must not hold them yet, and checks the counts and sums.\n"
    "\n"
    "Options:\n"
    "  --host HOST        the server's host name or the folder of its Unix socket\n"
    "  --port PORT        the server's port\n"
    "  --database NAME    the database\n"
    "  --user NAME        the account\n"
    "  --service NAME     a service of pg_service.conf\n"
    "  --force            (import) replace tables that hold rows\n"
    "  --help             show this text\n"
    "\n"
    "Options left out take libpq's defaults and PGHOST, PGPORT, PGDATABASE, PGUSER. The password\n"
    "comes from ~/.pgpass (PGPASSFILE) or the service file, never from the command line.\n"
    "Exit status: 0 done, 1 the work failed and nothing was changed, 2 bad arguments.\n";

// Puts the reason on its own line and then the full usage text on stderr, and returns the status 2
// that main passes straight out for any bad argument.
int badArguments(const char* text)
{
    std::fprintf(stderr, "%s\n%s", text, Usage);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ToolLine line;
    // toolLine splits the arguments into options that take a value (host, port, database, user,
    // service), the lone flag --force, and the remaining words. When it hands back a code, main
    // exits with it before any command runs.
    if (const auto code = toolLine(app.arguments(),
                                   Usage,
                                   {QStringLiteral("--host"),
                                    QStringLiteral("--port"),
                                    QStringLiteral("--database"),
                                    QStringLiteral("--user"),
                                    QStringLiteral("--service")},
                                   {QStringLiteral("--force")},
                                   line))
        return *code;
    if (line.words.isEmpty())
        return badArguments("no command given");
    const QString command = line.words.first();
    // The word count depends on the command: import and export need exactly one folder after the
    // command, init none. For example, "import /data" gives two words and "init /data" is refused.
    const bool withFolder = command == QLatin1String("import") || command == QLatin1String("export");
    if (!withFolder && command != QLatin1String("init"))
        return badArguments("unknown command");
    if (line.words.size() != (withFolder ? 2 : 1))
        return badArguments(withFolder ? "give exactly one data folder" : "init takes no folder");
    // Checked once the command is known, so "export --force x" is refused with status 2 instead of
    // the flag being quietly ignored.
    if (line.has("--force") && command != QLatin1String("import"))
        return badArguments("--force applies to import only");

    ServerAddress server;
    server.host = line.value("--host");
    server.database = line.value("--database");
    server.user = line.value("--user");
    server.service = line.value("--service");
    const QString port = line.value("--port");
    // The port is parsed only when given; otherwise server.port keeps its default. "abc" fails
    // toInt, and 0 or 70000 fall outside 1..65535, so each of them is refused with status 2.
    if (!port.isEmpty()) {
        bool ok = false;
        server.port = port.toInt(&ok);
        if (!ok || server.port <= 0 || server.port > 65535)
            return badArguments("--port: not a port number");
    }

    // Only AppError is caught here. It becomes the message on stderr and status 1; each store call
    // either finishes or throws before anything is printed.
    try {
        if (command == QLatin1String("init")) {
            ServerStore::init(server);
            std::printf("%s\n", qPrintable(QStringLiteral("Таблицы созданы.")));
        } else if (command == QLatin1String("import")) {
            // --force reaches the store as its replace argument.
            const ServerStore::Counts n = ServerStore::importFolder(server, line.words.at(1), line.has("--force"));
            std::printf("%s\n",
                        qPrintable(QStringLiteral("Перенесено на сервер и проверено: товаров %1, записей журнала %2.")
                                       .arg(n.products)
                                       .arg(n.protocol)));
        } else {
            const ServerStore::Counts n = ServerStore::exportFolder(server, line.words.at(1));
            std::printf("%s\n",
                        qPrintable(QStringLiteral("Записано в %1 и проверено: товаров %2, записей журнала %3.")
                                       .arg(QDir::toNativeSeparators(line.words.at(1)))
                                       .arg(n.products)
                                       .arg(n.protocol)));
        }
    } catch (const AppError& e) {
        // Converted with toLocal8Bit so the text is written in the console's local encoding.
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
