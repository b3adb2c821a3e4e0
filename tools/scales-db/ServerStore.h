#pragma once

#include "data/ConnectionString.h"

#include <QList>
#include <QString>

// The work of scales-db: the tables on a PostgreSQL server made, filled from a .DBF pair and
// written back to one. Every step runs in one transaction on the server, so a failed import leaves
// the server's tables as they were.
namespace ServerStore {

// The record counts and the sums of every numeric field of both tables, read with the same
// statements from either store, so a copy can be checked against its source.
struct Totals
{
    qint64 products = 0;
    qint64 protocol = 0;
    QList<double> sums; // the sums of the numeric fields, catalogue first, journal second
    bool operator==(const Totals& other) const;
    QString describe() const;
};

struct Counts
{
    qint64 products = 0;
    qint64 protocol = 0;
};

// Creates the schemas products and protocol with their tables on a database that has neither.
// Throws AppError when one exists already (nothing is changed) or the server refuses.
void init(const ServerAddress& server);

// Copies the rows of the .DBF pair in dataFolder to the server (creating the tables there when
// they are missing), then checks the counts and sums of both tables against the source before it
// commits. Tables on the server that hold rows are refused unless replace is set; their rows are
// then replaced in the same transaction.
Counts importFolder(const ServerAddress& server, const QString& dataFolder, bool replace);

// Writes the server's rows to a new .DBF pair in dataFolder (made when missing) with the fields of
// a fresh installation, and checks the counts and sums of the files against the server. Refuses a
// folder that holds Products.DBF or Protocol.DBF already; files it made are removed on failure.
Counts exportFolder(const ServerAddress& server, const QString& dataFolder);

} // namespace ServerStore
