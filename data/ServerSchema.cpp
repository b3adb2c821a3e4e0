/*
 * Describes the program's two .DBF tables for a PostgreSQL server, and reads server columns back
 * as .DBF fields. schemaOf and qualifiedName turn a file name into a schema that holds a table
 * named dbf. columnType maps each field to a column type, and columnList joins these per table.
 * createStatements builds schemas, tables and indexes from the TableDefs layouts. fieldOfColumn
 * goes the other way, so a server table can be checked with the rules used for a file.
 */
#include "data/ServerSchema.h"

#include "data/TableDefs.h"

#include <QFileInfo>

namespace ServerSchema {

namespace {

// Fields that hold whole numbers the program binds as integers.
bool isWholeField(const QByteArray& name)
{
    // The name is upper-cased before matching, so any letter case qualifies; these fields become
    // integer instead of numeric.
    static const QList<QByteArray> whole = {"PROD_ID", "LOG_ID", "QUANT", "OPER_TYPE", "IS_CANCEL"};
    return whole.contains(name.toUpper());
}

QString columnList(const std::vector<DbfField>& fields)
{
    QStringList columns;
    for (const DbfField& f : fields)
        columns << QStringLiteral("%1 %2").arg(QString::fromLatin1(f.name), columnType(f));
    return columns.join(QStringLiteral(", "));
}

} // namespace

QString schemaOf(const QString& tableName)
{
    // completeBaseName drops the extension: "Products.DBF" becomes "products".
    return QFileInfo(tableName).completeBaseName().toLower();
}

QString qualifiedName(const QString& tableName)
{
    return schemaOf(tableName) + QStringLiteral(".dbf");
}

QString columnType(const DbfField& field)
{
    switch (field.type) {
    case 'C':
        // A .DBF text field left out of an insert reads back empty, not as NULL.
        return QStringLiteral("varchar(%1) collate \"C\" default ''").arg(field.length);
    case 'D':
        return QStringLiteral("date");
    case 'N':
    case 'F':
        // A listed whole field is integer whatever its width; any other N or F field keeps its
        // width and decimals, e.g. N(12,4) becomes numeric(12,4).
        if (isWholeField(field.name))
            return QStringLiteral("integer");
        return QStringLiteral("numeric(%1,%2)").arg(field.length).arg(field.decimals);
    default:
        // Any other type, such as L, becomes unbounded text compared byte by byte.
        return QStringLiteral("text collate \"C\"");
    }
}

QStringList createStatements()
{
    const QString products = qualifiedName(TableDefs::productsFileName());
    const QString protocol = qualifiedName(TableDefs::protocolFileName());
    // Schemas come first because each table is created inside one. The index name dbf_prod_code
    // appears in both schemas, which PostgreSQL allows because index names are scoped to a schema.
    return {
        QStringLiteral("create schema %1").arg(schemaOf(TableDefs::productsFileName())),
        QStringLiteral("create schema %1").arg(schemaOf(TableDefs::protocolFileName())),
        QStringLiteral("create table %1 (%2)").arg(products, columnList(TableDefs::productsFields())),
        QStringLiteral("create table %1 (%2)").arg(protocol, columnList(TableDefs::protocolFields())),
        // max(PROD_ID), max(LOG_ID), the journal list by LOG_ID and the reports by day and code
        // read these instead of the whole table.
        QStringLiteral("create index dbf_prod_id on %1 (PROD_ID)").arg(products),
        QStringLiteral("create index dbf_prod_code on %1 (PROD_CODE)").arg(products),
        QStringLiteral("create index dbf_log_id on %1 (LOG_ID)").arg(protocol),
        QStringLiteral("create index dbf_oper_date on %1 (OPER_DATE)").arg(protocol),
        QStringLiteral("create index dbf_prod_code on %1 (PROD_CODE)").arg(protocol),
    };
}

DbfField
fieldOfColumn(const QString& name, const QString& dataType, int characterLength, int numericPrecision, int numericScale)
{
    DbfField f;
    f.name = name.toUpper().toLatin1();
    const QString type = dataType.toLower();
    if (type == QLatin1String("integer") || type == QLatin1String("bigint") || type == QLatin1String("smallint")) {
        f.type = 'N';
        // Integer columns get width 20 and no decimals, which a whole-number need accepts.
        f.length = 20;
    } else if (type == QLatin1String("numeric")) {
        f.type = 'N';
        // A numeric without a declared scale holds any fraction.
        f.length = numericPrecision > 0 ? numericPrecision : 30;
        // The scale is used only when a precision was reported; otherwise the field gets 15
        // decimals.
        f.decimals = numericPrecision > 0 ? numericScale : 15;
    } else if (type == QLatin1String("double precision") || type == QLatin1String("real")) {
        f.type = 'F';
        f.length = 20;
        f.decimals = 15;
    } else if (type == QLatin1String("character varying") || type == QLatin1String("character")
               || type == QLatin1String("text")) {
        f.type = 'C';
        f.length = characterLength > 0 ? characterLength : 254;
    } else if (type == QLatin1String("date")) {
        f.type = 'D';
        f.length = 8;
    } else {
        // Any other type is marked '?', which none of the numeric, text or date rules in TableDefs
        // accepts.
        f.type = '?';
    }
    return f;
}

} // namespace ServerSchema
