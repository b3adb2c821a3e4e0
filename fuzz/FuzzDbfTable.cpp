// Fuzz target over the .DBF reader: the header, the field descriptors and the records, read
// through the SQLite module the program queries its tables with. Each input is the bytes of one
// table file. It is written to a file (in /dev/shm where there is one: thousands of files a
// second) and
//  - opened read-only: every row is read with "select * from R.DBF", and each column is looked
//    up with "=" and compared by range; the rows found must be those a plain scan finds (so also
//    after the writes below, which keep the indexes current), and once more after the file has
//    been cut short under the open table, as another program might;
//  - opened for writing as a copy: rows are copied, a row with Cyrillic text is added, a column
//    is set from another in every row, a row is changed and one is deleted. Each statement may
//    be refused, but a refused one leaves every row as it was, an accepted insert adds the rows
//    it inserts, and the file opens again afterwards with the rows the module last showed.
// Beside each file lies a .cpg that names a code page, for headers that do not name one.

#include "fuzz/FuzzTargets.h"

#include "data/DbfModule.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Workspace
{
    QTemporaryDir dir {QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/scales-fuzz-XXXXXX") : QString()};
    sqlite3* db = nullptr;
    QString readPath = dir.filePath(QStringLiteral("R.DBF"));
    QString writePath = dir.filePath(QStringLiteral("W.DBF"));

    Workspace()
    {
        if (!dir.isValid() || sqlite3_open(":memory:", &db) != SQLITE_OK || !DbfModule::install(db))
            FuzzTargets::fuzzFailure("cannot set up the workspace");
        // A table whose header names no known code page is read in the one its .cpg names.
        QFile readCpg(dir.filePath(QStringLiteral("R.cpg")));
        QFile writeCpg(dir.filePath(QStringLiteral("W.cpg")));
        if (!readCpg.open(QIODevice::WriteOnly) || readCpg.write("866") != 3 || !writeCpg.open(QIODevice::WriteOnly)
            || writeCpg.write("ANSI_1251\r\n") != 11)
            FuzzTargets::fuzzFailure("cannot set up the workspace");
        run("ATTACH ':memory:' AS R");
        run("ATTACH ':memory:' AS W");
    }
    ~Workspace() { sqlite3_close(db); } // the module and any open table go with the connection

    bool run(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
};

void writeFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        FuzzTargets::fuzzFailure("cannot write the input file");
}

std::string literal(const QString& text)
{
    std::string s = "'";
    for (char c : text.toUtf8().toStdString()) {
        s += c;
        if (c == '\'')
            s += '\'';
    }
    return s + "'";
}

std::string identifier(const char* name)
{
    std::string s = "\"";
    for (const char* p = name; *p; ++p) {
        s += *p;
        if (*p == '"')
            s += '"';
    }
    return s + "\"";
}

// The rows as SQLite hands them over, each value with its type, hashed; -1 rows when the
// select failed.
struct Rows
{
    long count = -1;
    QByteArray digest;
};

Rows readRows(sqlite3* db, const std::string& table, std::vector<sqlite3_value*>* firstRow = nullptr)
{
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("select * from " + table).c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return rows;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    long count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const char type = char('0' + sqlite3_column_type(stmt, c));
            hash.addData(QByteArrayView(&type, 1));
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            hash.addData(QByteArrayView(text ? text : "", sqlite3_column_bytes(stmt, c)));
            hash.addData(QByteArrayView("\0", 1));
            if (firstRow && count == 0)
                firstRow->push_back(sqlite3_value_dup(sqlite3_column_value(stmt, c)));
        }
        ++count;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        return rows;
    rows.count = count;
    rows.digest = hash.result();
    return rows;
}

// The number of rows matching the condition with ?1 bound to value ('1' when null), -1 when the
// statement failed.
long countWhere(sqlite3* db, const std::string& sql, sqlite3_value* value)
{
    sqlite3_stmt* stmt = nullptr;
    long count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        if (value)
            sqlite3_bind_value(stmt, 1, value);
        else
            sqlite3_bind_text(stmt, 1, "1", 1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            count = long(sqlite3_column_int64(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return count;
}

std::vector<std::string> columnNames(sqlite3* db, const std::string& table)
{
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("select * from " + table + " limit 0").c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            names.push_back(sqlite3_column_name(stmt, c));
    }
    sqlite3_finalize(stmt);
    return names;
}

// Checks every lookup the module answers itself (from an index or by checking raw records)
// against SQLite's own comparison on a plain scan: each column compared with the first row's value.
void checkLookups(sqlite3* db, const std::string& table, std::initializer_list<const char*> ops)
{
    std::vector<sqlite3_value*> firstRow;
    if (readRows(db, table, &firstRow).count >= 0) {
        const std::vector<std::string> names = columnNames(db, table);
        for (size_t c = 0; c < names.size() && c < 12; ++c) {
            sqlite3_value* value = c < firstRow.size() ? firstRow[c] : nullptr;
            for (const char* op : ops) {
                const std::string where = identifier(names[c].c_str()) + op + "?1";
                const long pushed = countWhere(db, "select count(*) from " + table + " where " + where, value);
                const long plain = countWhere(db, "select count(*) from " + table + " where +" + where, value);
                if (pushed != plain)
                    FuzzTargets::fuzzFailure("a lookup found other rows than a scan");
            }
        }
    }
    for (sqlite3_value* v : firstRow)
        sqlite3_value_free(v);
}

// Reads every row as the program does and looks each column up.
void readTable(Workspace& w)
{
    if (!w.run("CREATE VIRTUAL TABLE R.DBF USING dbf(" + literal(w.readPath) + ", 'readonly')"))
        return; // refused with a message: fine for a damaged file
    checkLookups(w.db, "R.DBF", {" = ", " > ", " <= "});
    // Another program cuts the file while it is open: the next statements see the shorter file
    // or refuse it as damaged.
    if (!QFile::resize(w.readPath, QFileInfo(w.readPath).size() * 2 / 3))
        FuzzTargets::fuzzFailure("cannot cut the input file");
    checkLookups(w.db, "R.DBF", {" = "});
    w.run("DROP TABLE R.DBF");
}

// Runs one writing statement; checks that a refused one left the rows as they were, that an
// accepted one added the rows it should, and gives the rows after it.
Rows write(Workspace& w, const std::string& sql, const Rows& before, long addedWhenDone)
{
    const bool done = w.run(sql);
    const Rows after = readRows(w.db, "W.DBF");
    if (after.count < 0)
        FuzzTargets::fuzzFailure("the table cannot be read after a write");
    if (!done && (after.count != before.count || after.digest != before.digest))
        FuzzTargets::fuzzFailure("a refused statement changed the rows");
    if (done && addedWhenDone != 0 && after.count != before.count + addedWhenDone)
        FuzzTargets::fuzzFailure("an insert did not add exactly one row");
    return after;
}

void writeTable(Workspace& w)
{
    if (!w.run("CREATE VIRTUAL TABLE W.DBF USING dbf(" + literal(w.writePath) + ")"))
        return;
    // The indexes built here must follow every write.
    checkLookups(w.db, "W.DBF", {" = "});
    Rows rows = readRows(w.db, "W.DBF");
    const std::vector<std::string> names = columnNames(w.db, "W.DBF");
    if (rows.count >= 0 && !names.empty()) {
        const std::string first = identifier(names.front().c_str());
        const std::string last = identifier(names.back().c_str());
        rows = write(w, "insert into W.DBF select * from W.DBF limit 50", rows, std::min(rows.count, 50L));
        rows = write(
            w, "insert into W.DBF(" + first + ") values(" + literal(QStringLiteral("Гвозди 100 мм")) + ")", rows, 1);
        rows = write(w, "update W.DBF set " + last + " = " + first, rows, 0);
        rows = write(w, "update W.DBF set " + first + " = 12.5 where rowid = 2", rows, 0);
        rows = write(w, "delete from W.DBF where rowid = 3", rows, 0);
        checkLookups(w.db, "W.DBF", {" = "});
    }
    w.run("DROP TABLE W.DBF");

    // What the module wrote must open again and show the same rows.
    if (rows.count >= 0) {
        if (!w.run("CREATE VIRTUAL TABLE W.DBF USING dbf(" + literal(w.writePath) + ", 'readonly')"))
            FuzzTargets::fuzzFailure("the table no longer opens after the writes");
        const Rows reread = readRows(w.db, "W.DBF");
        if (reread.count != rows.count || reread.digest != rows.digest)
            FuzzTargets::fuzzFailure("the table reads back other rows after the writes");
        w.run("DROP TABLE W.DBF");
    }
}

} // namespace

int FuzzTargets::dbfTable(const std::uint8_t* data, std::size_t size)
{
    static Workspace w; // removes its folder at exit
    writeFile(w.readPath, data, size);
    writeFile(w.writePath, data, size);
    readTable(w);
    writeTable(w);
    return 0;
}
