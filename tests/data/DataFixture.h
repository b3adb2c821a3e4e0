#pragma once

#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

// A data folder with a fresh pair of tables in a temporary directory and a connection to it.
struct DataFixture
{
    QTemporaryDir dir;
    QString folder;

    DataFixture()
    {
        folder = QDir(dir.path()).filePath(QStringLiteral("Data"));
        TableDefs::createEmptyTables(folder);
    }

    QString products() const { return QDir(folder).filePath(QStringLiteral("Products.DBF")); }
    QString protocol() const { return QDir(folder).filePath(QStringLiteral("Protocol.DBF")); }

    std::unique_ptr<Database> open(bool readOnly = false, const QString& name = QStringLiteral("acMain")) const
    {
        auto db = std::make_unique<Database>(name);
        QString s = BuildConnectionString(folder);
        if (readOnly)
            s.replace(QStringLiteral("ReadOnly=False"), QStringLiteral("ReadOnly=True"));
        db->setConnectionString(s);
        db->open();
        return db;
    }
};

// The raw bytes of record `index` (0-based) of a .DBF file, read straight from the file.
QByteArray dbfRecord(const QByteArray& file, int index);
// The record count in a .DBF header.
int dbfCount(const QByteArray& file);
// One field of a raw record by name, looked up in the file's own header.
QByteArray dbfField(const QByteArray& file, const QByteArray& record, const QByteArray& name);

// Code page 1251 bytes of text made of ASCII, А..я, Ё and ё (computed here, independently of
// the code under test).
QByteArray cp1251(const QString& text);

// Converts a name-to-value map of typed parameters to the connection's parameter list.
SqlParams params(const QVariantMap& map);

// Adds a product with the catalogue editor's insert (comInsProd).
void insertProduct(Database& db,
                   int id,
                   const QString& code,
                   const QString& name,
                   const QString& uwR = {},
                   const QString& uwS = {},
                   double acc = 0,
                   double packW = 0,
                   double lo = 0,
                   double hi = 0);

// Every row of a statement's result, each as its values in column order.
QList<QVariantList> selectRows(Database& db, const QString& statement, const SqlParams& p = {});

// A .DBF file built byte by byte, for files as other programs write them (other code pages,
// deleted records, damage). Values are raw bytes: numbers are right-aligned, the rest left-aligned.
QByteArray makeDbf(unsigned char languageDriver, const std::vector<DbfField>& fields, const QList<QByteArray>& records);
QByteArray
rawRecord(const std::vector<DbfField>& fields, const QMap<QByteArray, QByteArray>& values, bool deleted = false);
