#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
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
    void close();
    bool isOpen() const;

    // The access mode granted on opening: read-write only when both tables can be written.
    bool isReadWrite() const { return m_readWrite; }

    // Runs a statement with its named parameters and returns the active query (positioned
    // before the first row for a select). Throws AppError when it cannot run.
    QSqlQuery exec(const QString& statement, const SqlParams& params = {});

    QSqlDatabase sql() const;

private:
    QString m_connectionName;
    QString m_connectionString;
    QString m_dataFolder;
    bool m_readWrite = false;
    DbfModule* m_module = nullptr; // owned by the SQLite connection
};
