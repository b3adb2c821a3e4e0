#pragma once

#include "data/DbfFile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

class DbfModule;

// One named parameter of a statement. The value's type is the declared type of the
// parameter: int/qlonglong for integer, QString for text, double for floating point,
// QDate or QDateTime for date-time (bound as the date "YYYY-MM-DD", which compares
// correctly with the tables' date fields; the time part of a date-time is dropped).
struct SqlParam
{
    QString name; // without the colon
    QVariant value;
};
using SqlParams = std::vector<SqlParam>;

// The program's one connection to its tables (acMain). It takes the connection string
// that BuildConnectionString makes, reads DefaultDir and ReadOnly from it, and attaches
// Products.DBF and Protocol.DBF from that folder, each as a schema named after the file,
// so "select * from Products.DBF" and every other statement run as written.
//
// With a connection string of buildServerConnectionString's shape it connects to a PostgreSQL
// server instead, whose schemas products and protocol (each with a table dbf) answer the same
// statements; a connection that the server dropped is made again before the next statement.
//
// Every failure throws AppError with a text that names the file or gives the driver's words.
class Database
{
public:
    explicit Database(const QString& connectionName = QStringLiteral("acMain"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setConnectionString(const QString& connectionString);
    QString connectionString() const { return m_connectionString; }
    QString dataFolder() const { return m_dataFolder; }

    void open();
    // Connects to the server that a server connection string names without looking for the tables,
    // for the tool that creates them. Throws AppError for any other connection string.
    void openServerOnly();
    void close();
    bool isOpen() const;

    // The access mode granted on opening: read-write only when both tables can be written.
    bool isReadWrite() const { return m_readWrite; }
    // Whether every table whose fields serve could be opened for writing (false when the folder
    // or a file is read-only, or ReadOnly is asked for). A table with unfit fields is left out.
    bool filesWritable() const { return m_filesWritable; }
    // Whether the table ("Products.DBF") was opened for writing and its fields serve.
    bool isWritable(const QString& table) const;

    // Tables whose fields do not serve the program's statements (a missing field, or a field of a
    // kind that cannot hold its values) open for reading only, so nothing is written to them. The
    // text names each such file, field, the kind found and the kind needed; empty when all serve.
    QString unfitTablesMessage() const;

    // The width of a field of an open table (PROD_NAME of "Products.DBF"), or -1 when unknown.
    int fieldWidth(const QString& table, const QByteArray& field) const;

    // Runs a statement with its named parameters and returns the active query (positioned
    // before the first row for a select). On the files the rows are read forward only: Qt keeps
    // no copy of the rows already read. Throws AppError when it cannot run.
    QSqlQuery exec(const QString& statement, const SqlParams& params = {});

    QSqlDatabase sql() const;

    // True when the tables are on a database server.
    bool isServer() const { return m_server; }
    // Where the tables are, for messages: the data folder, or the server's database.
    QString storeName() const;

    // On a server, WriteTransaction's work: a transaction with the table ("Protocol.DBF") locked
    // against other writers until it ends, so a max() read in it stays the largest identifier
    // until the insert that uses it is committed. Readers are not held up.
    void beginServerWrite(const QString& table);
    void commitServerWrite();
    void rollbackServerWrite();

    // Statements run as one unit under a table's write lock, for a read that the next write
    // depends on: max(LOG_ID) and the insert that uses it, so two programs never take one id.
    //   Database::WriteTransaction tx(db, QStringLiteral("Protocol.DBF"));
    //   ... statements ...
    //   tx.commit();
    // Other programs' writes to the table wait until commit(); leaving the scope without it rolls
    // the statements back. Both the constructor and commit() throw AppError. On a server the lock
    // is the server's own table lock, which every station's transaction waits for.
    class WriteTransaction
    {
    public:
        WriteTransaction(Database& database, const QString& table);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction&) = delete;
        WriteTransaction& operator=(const WriteTransaction&) = delete;
        void commit();

    private:
        void release();
        Database& m_database;
        DbfFile* m_file = nullptr; // the locked table's file; nullptr when it has none to lock
        bool m_open = false;
    };

private:
    struct Table
    {
        QString name; // "Products.DBF"
        QString path;
        std::vector<DbfField> fields; // empty when the header could not be read
        QString unfit; // unfitFieldsMessage, empty when the fields serve
        QStringList missing;
        bool writable = false; // opened for writing; on a server: the account may insert, update and delete
    };
    void openServer(bool readOnly, bool withTables);
    // The access mode of the open tables: read-write when every table can be written.
    void grantAccess();
    // Reconnects a server connection that the server has dropped; throws when it cannot.
    void ensureConnected();
    bool connectionBroken() const;
    const Table* tableNamed(const QString& name) const;
    // The error text to show for a failed statement: the unfit-table text in place of the words
    // of a refused write or a missing column that come from an unfit table.
    QString explained(const QString& error) const;

    QString m_connectionName;
    QString m_connectionString;
    QString m_dataFolder;
    bool m_readWrite = false;
    bool m_filesWritable = false;
    bool m_server = false;
    bool m_serverReadOnly = false;
    bool m_inServerWrite = false; // between beginServerWrite and its commit or rollback
    std::vector<Table> m_tables;
    DbfModule* m_module = nullptr; // owned by the SQLite connection
};
