#pragma once

#include "data/ConnectionString.h"

#include <QString>

class IniFile;

// Which store the program works on, from the section [Database] of the settings file:
//
//   [Database]
//   Driver=PostgreSQL
//   Host=db.example.lan      ; or the folder of the server's Unix socket; empty: the default socket
//   Port=5432
//   Database=scales
//   User=operator
//   Service=scales           ; a service of pg_service.conf, instead of or beside the keys above
//
// Without the section, or with an empty Driver, the tables are the .DBF pair in the data folder, as
// always. The password is never read from the settings file: the server's client library takes it
// from the user's ~/.pgpass or the service file.
struct DatabaseSettings
{
    QString Driver; // empty: the .DBF pair
    ServerAddress Server;

    static inline const QString Section = QStringLiteral("Database");

    static DatabaseSettings read(const IniFile& file);
    // The connection string for the chosen store; a Driver the program does not know is carried in
    // it, and opening refuses it by name.
    QString connectionString(const QString& dataFolder) const;
};
