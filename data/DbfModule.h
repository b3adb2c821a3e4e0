#pragma once

#include <QString>
#include <map>

struct sqlite3;
class DbfTable;

// The SQLite virtual-table module "dbf": each virtual table is one dBASE file,
//   CREATE VIRTUAL TABLE Products.DBF USING dbf('/path/Products.DBF' [, 'readonly'])
// with one column per field. "=" on a field is answered from an index of that field; inserts
// append, updates rewrite the record in place, deletes set the record's deleted mark, and deleted
// records are never returned. Every written value is checked against its field first.
class DbfModule
{
public:
    // Registers the module on the connection. The object belongs to the connection and is deleted
    // when the connection closes.
    static DbfModule* install(sqlite3* db);

    // Whether the table created in that schema was opened for writing; false when there is none.
    bool isWritable(const QString& schema) const;

    // The table created in that schema; nullptr when there is none.
    DbfTable* table(const QString& schema) const;

    // Used by the module's callbacks.
    void addTable(const QString& schema, DbfTable* table);
    void removeTable(DbfTable* table);

private:
    std::map<QString, DbfTable*> m_tables; // by lower-case schema name
};
