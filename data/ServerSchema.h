#pragma once

#include "data/DbfFile.h"

#include <QString>
#include <QStringList>
#include <vector>

// The two tables on a PostgreSQL server. The server folds unquoted names to lower case, so the
// schemas "products" and "protocol", each holding a table "dbf", answer "Products.DBF" and
// "Protocol.DBF" as the program's statements write them. Columns carry the tables' field names
// (folded the same way) and kinds: identifiers, counts and flags as integer, masses and levels as
// numeric with the widths of a fresh .DBF pair, texts as varchar compared byte by byte (collation
// "C", the order the .DBF store gives) and empty, not NULL, when an insert leaves them out,
// the day as date.
namespace ServerSchema {

// "products" for "Products.DBF", "protocol" for "Protocol.DBF" (any letter case).
QString schemaOf(const QString& tableName);
// "products.dbf": the table as the server names it.
QString qualifiedName(const QString& tableName);

// The column of one field of a fresh .DBF table: "integer", "numeric(12,4)",
// "varchar(6) collate \"C\" default ''", "date".
QString columnType(const DbfField& field);

// The statements that create both schemas with their tables and indexes, in order.
QStringList createStatements();

// The field as the .DBF store would describe it, from the server's column description
// (information_schema.columns), so the fields can be checked with the same rules as a file's.
DbfField fieldOfColumn(
    const QString& name, const QString& dataType, int characterLength, int numericPrecision, int numericScale);

} // namespace ServerSchema
