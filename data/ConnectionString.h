#pragma once

#include <QString>

// The connection string that the main window hands to its connection. The pieces are
// kept as the data files' original driver expects them, so a settings dump or a log
// shows the same string on every platform; our connection reads DefaultDir and ReadOnly.
QString BuildConnectionString(const QString& DataFolder);

// The value of one key of the connection string ("DefaultDir", "ReadOnly"), looked up
// without regard to case inside the quoted extended properties as well; empty if absent.
// In a string of BuildConnectionString's shape, DefaultDir is exactly the folder it was built
// from, whatever characters (';', '"', '=') the folder holds.
QString connectionStringValue(const QString& connectionString, const QString& key);

// Where a store on a database server is found. The password is never part of it: the server's
// client library takes it from the user's ~/.pgpass (or PGPASSFILE) or from a service file.
struct ServerAddress
{
    QString host; // a host name, or a folder holding the server's Unix socket; empty: the default socket
    int port = 0; // 0: the default port
    QString database;
    QString user; // empty: the operating-system user's name
    QString service; // a service of pg_service.conf / ~/.pg_service.conf; empty: none
};

// The driver name that selects a PostgreSQL server, in scales.ini and in the connection string.
inline QString serverDriverName()
{
    return QStringLiteral("PostgreSQL");
}

// The connection string for a store on a PostgreSQL server:
// "Driver=PostgreSQL;Host=...;Port=...;Database=...;User=...;Service=...". Values are kept as given;
// a value holding ';' cannot be written in it and is left out.
QString buildServerConnectionString(const ServerAddress& address);
// True when the string names the server store (Driver=PostgreSQL, any letter case).
bool isServerConnectionString(const QString& connectionString);
ServerAddress serverAddressOf(const QString& connectionString);
