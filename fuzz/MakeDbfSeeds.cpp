// Writes the seed tables of fuzz_dbf_table into the folder given as its argument: both tables as a
// fresh installation makes them, with a few rows (Cyrillic text, a deleted row) in code page 1251
// and in 866, an empty pair, a month of weighings, and a table with every kind of field. Rows go in through the SQL
// module, as the program writes them.

#include "app/AppError.h"
#include "data/DbfFile.h"
#include "data/DbfModule.h"
#include "data/TableDefs.h"
#include "tools/ToolArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Throws AppError carrying the statement and SQLite's message. The message is copied into a
// std::string before sqlite3_free releases it, so the throw never reads freed memory.
void run(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw AppError(QString::fromStdString(sql + ": " + message));
    }
}

// Runs the statements on the table at path, attached as T.DBF.
void fill(const QString& path, const std::vector<const char*>& statements)
{
    // Each call opens its own in-memory connection with the module installed, so no table stays
    // open between fills. The connection is closed on success and on any exception.
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    DbfModule::install(db);
    try {
        run(db, "ATTACH ':memory:' AS T");
        // The single-quoted path is the file the virtual table reads and writes; the attached
        // database T is only there to hold the table named DBF.
        run(db, "CREATE VIRTUAL TABLE T.DBF USING dbf('" + QFile::encodeName(path).toStdString() + "')");
        for (const char* sql : statements)
            run(db, sql);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Marks the table as one in code page 866 (the language driver byte of the header).
void makeDos(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(29) || file.write("\x65", 1) != 1)
        throw AppError(QStringLiteral("cannot mark %1 as code page 866").arg(path));
}

// The values are positional, so they must follow the column order of TableDefs::productsFields
// (nine values per row). Row 3 is deleted to leave a deleted record in the seed, and row 4 leaves
// its last four columns null.
const std::vector<const char*> kProducts = {
    "insert into T.DBF values(1, '000001', 'Болт М8х40 оцинкованный', '0.0125', '0.0125', 0.00001, 0.5, 10, 1000)",
    "insert into T.DBF values(2, '000002', 'Сок \"Добрый\" яблочный, 1 л', '1.05', '1.05', 0.0001, 0, 1, 50)",
    "insert into T.DBF values(3, '000003', 'Удалённый товар', '', '', 0, 0, 0, 0)",
    "insert into T.DBF values(4, '000004', 'Шайба', '0.0011', '', null, null, null, null)",
    "delete from T.DBF where PROD_ID = 3",
};

// Positional as well, eleven values per row in the order of TableDefs::protocolFields. Row 2 is
// deleted, and row 4 mixes nulls with empty texts.
const std::vector<const char*> kProtocol = {
    "insert into T.DBF values(1, '000001', '2005-01-03', '09:05:00', 15.0125, '0.0125', '0.0125', 1201, 0.00001, 2, 0)",
    "insert into T.DBF values(2, '000002', '2005-01-03', '09:06:10', 3.15, '1.05', '1.05', 3, 0.0001, 1, 0)",
    "insert into T.DBF values(3, '000001', '2005-01-04', '17:59:59', 0.5, '0.0125', '0.0125', 40, 0.00001, 2, 1)",
    "insert into T.DBF values(4, '000004', null, '', null, '', '', null, null, 2, 0)",
    "delete from T.DBF where LOG_ID = 2",
};

void makeSeeds(const QDir& out)
{
    // The work folder is removed when this function returns, so every table is copied into out
    // before then.
    QTemporaryDir work;
    const QDir dir(work.path());
    TableDefs::createEmptyTables(dir.path());
    QFile::copy(dir.filePath(TableDefs::productsFileName()), out.filePath(QStringLiteral("products-empty.dbf")));
    QFile::copy(dir.filePath(TableDefs::protocolFileName()), out.filePath(QStringLiteral("protocol-empty.dbf")));

    // The header is marked as code page 866 before any row goes in, so the same statements write
    // their Cyrillic text in each code page.
    for (const bool dos : {false, true}) {
        const QString suffix = dos ? QStringLiteral("-866.dbf") : QStringLiteral("-1251.dbf");
        const QString products = dir.filePath(QStringLiteral("products") + suffix);
        const QString protocol = dir.filePath(QStringLiteral("protocol") + suffix);
        DbfFile::create(products, TableDefs::productsFields());
        DbfFile::create(protocol, TableDefs::protocolFields());
        if (dos) {
            makeDos(products);
            makeDos(protocol);
        }
        fill(products, kProducts);
        fill(protocol, kProtocol);
        QFile::copy(products, out.filePath(QFileInfo(products).fileName()));
        QFile::copy(protocol, out.filePath(QFileInfo(protocol).fileName()));
    }

    // A month of weighings: enough rows for "=" on a column to be answered from its index.
    const QString month = dir.filePath(QStringLiteral("protocol-month.dbf"));
    DbfFile::create(month, TableDefs::protocolFields());
    std::vector<std::string> weighings;
    // Worked row for i = 1: code '000002', date '2005-01-02', time '09:00:00', mass 0.0125,
    // quantity 1, operation 2, cancel flag 0. Codes cycle through 000001..000005 and hours through
    // 08..17. Day i%28+1 wraps, so i = 28 gives day 01 again. Every third row has operation 1, and
    // every seventh row has the cancel flag set.
    for (int i = 1; i <= 40; ++i) {
        weighings.push_back(QStringLiteral("insert into T.DBF values(%1, '00000%2', '2005-01-%3', '%4:00:00', %5, "
                                           "'0.0125', '0.0125', %6, 0.00001, %7, %8)")
                                .arg(i)
                                .arg(i % 5 + 1)
                                .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                .arg(8 + i % 10, 2, 10, QLatin1Char('0'))
                                .arg(i * 0.0125, 0, 'f', 4)
                                .arg(i)
                                .arg(i % 3 ? 2 : 1)
                                .arg(i % 7 ? 0 : 1)
                                .toStdString());
    }
    // The pointers point into the strings held by weighings. That vector is not changed after this
    // point, so they stay valid through fill.
    std::vector<const char*> statements;
    for (const std::string& sql : weighings)
        statements.push_back(sql.c_str());
    fill(month, statements);
    QFile::copy(month, out.filePath(QStringLiteral("protocol-month.dbf")));

    // Every kind of field the reader knows, and a memo pointer it only passes over.
    auto field = [](const char* name, char type, int length, int decimals = 0) {
        DbfField f;
        f.name = name;
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        return f;
    };
    const QString kinds = dir.filePath(QStringLiteral("kinds.dbf"));
    DbfFile::create(kinds,
                    {field("NAME", 'C', 12),
                     field("COUNT", 'N', 4),
                     field("MASS", 'N', 8, 3),
                     field("RATE", 'F', 10, 4),
                     field("DAY", 'D', 8),
                     field("DONE", 'L', 1),
                     field("NOTE", 'M', 10)});
    // No insert names NOTE, so the memo column is only ever written as its empty default. The
    // third row sets NAME to null and leaves every other column at its default.
    fill(kinds,
         {"insert into T.DBF(NAME, COUNT, MASS, RATE, DAY, DONE) values('Гвоздь', 12, 1.5, -0.25, '2024-02-29', 1)",
          "insert into T.DBF(NAME, COUNT, MASS, RATE, DAY, DONE) values('', -999, 0, 1e3, '1999-12-31', 0)",
          "insert into T.DBF(NAME) values(null)"});
    QFile::copy(kinds, out.filePath(QStringLiteral("kinds.dbf")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString folder;
    // When folderArgument gives back an exit code, main returns it without writing any seed.
    if (const auto exitCode = folderArgument(app.arguments(),
                                             "Usage: fuzz_make_dbf_seeds <folder for the seed tables>\n"
                                             "       fuzz_make_dbf_seeds --help\n"
                                             "Writes the seed tables of fuzz_dbf_table into the folder.\n",
                                             folder))
        return *exitCode;
    try {
        const QDir out(folder);
        // mkpath also creates any missing parent folders of the target.
        QDir().mkpath(out.path());
        makeSeeds(out);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
