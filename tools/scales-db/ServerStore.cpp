/*
 * Copies the product and protocol tables between a folder of .DBF files and a database server, in
 * either direction, and creates the server tables. Each public operation opens its connections
 * under fixed names that ConnectionGuard removes afterwards, moves the rows with copyRows, then
 * compares row counts and column sums (Totals) of the source and the copy and throws AppError on a
 * mismatch. Import runs inside one server transaction that is rolled back on any exception. Export
 * reads one repeatable-read snapshot and deletes the written .DBF files when anything fails.
 */
#include "tools/scales-db/ServerStore.h"

#include "app/AppError.h"
#include "data/Database.h"
#include "data/ServerSchema.h"
#include "data/TableDefs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <vector>

namespace ServerStore {

namespace {

// Rows sent to the server in one insert statement.
constexpr int kBatchRows = 500;

// totalsOf takes column 0 as the count and the rest as sums, and the two stores are compared
// element by element, so both sides must run this same statement with its columns in this order.
QString productsSumsStatement()
{
    return QStringLiteral("select count(*) as N, sum(PROD_ID), sum(PROD_UWACC), sum(PROD_PACKW), sum(PROD_WLPAR), "
                          "sum(PROD_WHPAR) from Products.DBF");
}

QString protocolSumsStatement()
{
    return QStringLiteral("select count(*) as N, sum(LOG_ID), sum(QUANT), sum(WEIGHT_TOT), sum(WEIGHT_ACC), "
                          "sum(OPER_TYPE), sum(IS_CANCEL) from Protocol.DBF");
}

Totals totalsOf(Database& db)
{
    Totals t;
    QSqlQuery products = db.exec(productsSumsStatement());
    products.next();
    t.products = products.value(0).toLongLong();
    for (int i = 1; i < products.record().count(); ++i)
        t.sums << products.value(i).toDouble();
    QSqlQuery protocol = db.exec(protocolSumsStatement());
    protocol.next();
    t.protocol = protocol.value(0).toLongLong();
    for (int i = 1; i < protocol.record().count(); ++i)
        t.sums << protocol.value(i).toDouble();
    return t;
}

QStringList fieldNames(const std::vector<DbfField>& fields)
{
    QStringList names;
    for (const DbfField& f : fields)
        names << QString::fromLatin1(f.name);
    return names;
}

// A value as a statement binds it: a day as "YYYY-MM-DD", which both stores take for a date.
QVariant bindable(const QVariant& value)
{
    // A non-null date must become text, so this test comes before the general null test; a null of
    // any type is bound as an untyped QVariant().
    if (value.typeId() == QMetaType::QDate)
        return value.isNull() ? QVariant() : QVariant(value.toDate().toString(Qt::ISODate));
    if (value.isNull())
        return QVariant();
    return value;
}

// Declared before the Database that uses its name, so it is destroyed after it and removeDatabase
// runs once that connection object is gone.
struct ConnectionGuard
{
    QString name;
    ~ConnectionGuard() { QSqlDatabase::removeDatabase(name); }
};

void openServer(Database& db, const ServerAddress& server, bool withTables)
{
    db.setConnectionString(buildServerConnectionString(server));
    if (withTables)
        db.open();
    else
        db.openServerOnly();
}

void openFolder(Database& db, const QString& folder, bool readOnly)
{
    QString connection = BuildConnectionString(folder);
    // Only an exact "ReadOnly=False;" is replaced; a connection string without that text stays as
    // it is.
    if (readOnly)
        connection.replace(QStringLiteral("ReadOnly=False;"), QStringLiteral("ReadOnly=True;"));
    db.setConnectionString(connection);
    db.open();
}

bool schemasExist(Database& db)
{
    QSqlQuery q = db.exec(QStringLiteral("select count(*) from information_schema.tables "
                                         "where table_schema in ('products', 'protocol') and table_name = 'dbf'"));
    // One matching table is enough, so a half-created server also counts as existing: init refuses
    // it and importFolder skips creating tables.
    return q.next() && q.value(0).toInt() > 0;
}

void createTables(Database& db)
{
    for (const QString& statement : ServerSchema::createStatements())
        db.exec(statement);
}

// Copies every row of table from one store to the other through multi-row inserts.
void copyRows(Database& from, QSqlDatabase to, const QString& table, const std::vector<DbfField>& fields, bool toServer)
{
    // The same list names the columns of the select and of the insert, so value i of a row binds
    // to column i.
    const QStringList names = fieldNames(fields);
    QSqlQuery source(from.sql());
    source.setForwardOnly(true);
    if (!source.exec(QStringLiteral("select %1 from %2").arg(names.join(QStringLiteral(", ")), table)))
        throw AppError(source.lastError().text());

    const QString target = toServer ? ServerSchema::qualifiedName(table) : table;
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(target, names.join(QStringLiteral(", ")));
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QString rowMarks = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');

    // The .DBF store writes each row as its own statement; the server takes a batch at a time.
    const int batch = toServer ? kBatchRows : 1;
    // To the server, 1234 rows go out as 500, 500 and 234; the last batch has a different
    // statement text, so it is prepared again.
    std::vector<QVariantList> rows;
    QSqlQuery insert(to);
    QString prepared;
    const auto flush = [&] {
        if (rows.empty())
            return;
        QStringList all;
        for (size_t i = 0; i < rows.size(); ++i)
            all << rowMarks;
        const QString statement = head + all.join(QStringLiteral(", "));
        // Full batches share one text and reuse the prepared statement.
        if (statement != prepared) {
            if (!insert.prepare(statement))
                throw AppError(insert.lastError().text());
            prepared = statement;
        }
        // Values are bound row by row, then column by column, matching the placeholder groups
        // built above.
        for (const QVariantList& row : rows) {
            for (const QVariant& v : row)
                insert.addBindValue(v);
        }
        if (!insert.exec())
            throw AppError(
                QStringLiteral("Не удалось записать строки таблицы %1: %2").arg(target, insert.lastError().text()));
        rows.clear();
    };
    while (source.next()) {
        QVariantList row;
        for (int i = 0; i < names.size(); ++i)
            row << bindable(source.value(i));
        rows.push_back(std::move(row));
        if (int(rows.size()) >= batch)
            flush();
    }
    // An error while reading the source ends next() like the end of the rows, so it is checked
    // only after the loop.
    if (source.lastError().isValid())
        throw AppError(source.lastError().text());
    // Sends the remainder; with no source rows nothing is executed.
    flush();
}

void checkSame(const Totals& source, const Totals& copy, const QString& sourceName, const QString& copyName)
{
    if (source == copy)
        return;
    throw AppError(QStringLiteral("Копия не совпадает с источником, изменения не сохранены.\n%1: %2\n%3: %4")
                       .arg(sourceName, source.describe(), copyName, copy.describe()));
}

} // namespace

bool Totals::operator==(const Totals& other) const
{
    if (products != other.products || protocol != other.protocol || sums.size() != other.sums.size())
        return false;
    // Sums of numbers with at most five decimals: a difference below a millionth per row is the
    // rounding of a double, not a changed value.
    const double tolerance = 1e-6 * double(std::max<qint64>(1, products + protocol));
    for (int i = 0; i < sums.size(); ++i) {
        if (std::fabs(sums[i] - other.sums[i]) > tolerance)
            return false;
    }
    return true;
}

QString Totals::describe() const
{
    QStringList texts;
    for (double s : sums)
        texts << QString::number(s, 'f', 5);
    return QStringLiteral("товаров %1, записей журнала %2, суммы %3")
        .arg(products)
        .arg(protocol)
        .arg(texts.join(QStringLiteral(" ")));
}

void init(const ServerAddress& server)
{
    // Refuses a server that already has the tables; creation runs in one transaction and is rolled
    // back on any failure.
    const ConnectionGuard guard {QStringLiteral("scales-db-server")};
    Database db(guard.name);
    openServer(db, server, false);
    if (schemasExist(db))
        throw AppError(QStringLiteral("В базе данных %1 таблицы уже есть; ничего не изменено.").arg(db.storeName()));
    QSqlDatabase sql = db.sql();
    if (!sql.transaction())
        throw AppError(sql.lastError().text());
    try {
        createTables(db);
    } catch (...) {
        sql.rollback();
        throw;
    }
    if (!sql.commit())
        throw AppError(sql.lastError().text());
}

Counts importFolder(const ServerAddress& server, const QString& dataFolder, bool replace)
{
    const ConnectionGuard folderGuard {QStringLiteral("scales-db-folder")};
    const ConnectionGuard serverGuard {QStringLiteral("scales-db-server")};
    Database files(folderGuard.name);
    // The folder is opened read-only and its tables are checked before the server is touched.
    openFolder(files, dataFolder, true);
    const QString unfit = files.unfitTablesMessage();
    if (!unfit.isEmpty())
        throw AppError(unfit);

    Database db(serverGuard.name);
    openServer(db, server, false);
    QSqlDatabase sql = db.sql();
    if (!sql.transaction())
        throw AppError(sql.lastError().text());
    try {
        if (!schemasExist(db)) {
            createTables(db);
        } else {
            // Exclusive locks, held until commit or rollback, keep other writers out between
            // counting, deleting and copying.
            for (const QString& table : {TableDefs::productsFileName(), TableDefs::protocolFileName()})
                db.exec(QStringLiteral("lock table %1 in exclusive mode").arg(ServerSchema::qualifiedName(table)));
            const Totals present = totalsOf(db);
            // Existing rows are deleted only when replace is set; otherwise nothing is changed and
            // the transaction is rolled back.
            if (present.products + present.protocol > 0) {
                if (!replace)
                    throw AppError(QStringLiteral("В базе данных %1 уже есть записи (товаров %2, записей журнала %3); "
                                                  "они не заменены. Чтобы заменить их, запустите с --force.")
                                       .arg(db.storeName())
                                       .arg(present.products)
                                       .arg(present.protocol));
                db.exec(QStringLiteral("delete from Products.DBF"));
                db.exec(QStringLiteral("delete from Protocol.DBF"));
            }
        }
        copyRows(files, sql, TableDefs::productsFileName(), TableDefs::productsFields(), true);
        copyRows(files, sql, TableDefs::protocolFileName(), TableDefs::protocolFields(), true);
        const Totals source = totalsOf(files);
        // The server totals are read inside the same transaction, so they include the rows just
        // inserted and not yet committed.
        checkSame(source, totalsOf(db), QDir::toNativeSeparators(dataFolder), db.storeName());
        if (!sql.commit())
            throw AppError(sql.lastError().text());
        return {source.products, source.protocol};
    } catch (...) {
        sql.rollback();
        throw;
    }
}

Counts exportFolder(const ServerAddress& server, const QString& dataFolder)
{
    const ConnectionGuard folderGuard {QStringLiteral("scales-db-folder")};
    const ConnectionGuard serverGuard {QStringLiteral("scales-db-server")};
    Database db(serverGuard.name);
    openServer(db, server, true);
    // One snapshot of both tables, however the stations go on weighing.
    db.exec(QStringLiteral("begin transaction isolation level repeatable read"));

    // Created before the folder is opened, so the copy always starts from empty files.
    TableDefs::createEmptyTables(dataFolder); // refuses existing tables
    const QDir folder(dataFolder);
    Database files(folderGuard.name);
    try {
        openFolder(files, dataFolder, false);
        copyRows(db, files.sql(), TableDefs::productsFileName(), TableDefs::productsFields(), false);
        copyRows(db, files.sql(), TableDefs::protocolFileName(), TableDefs::protocolFields(), false);
        const Totals source = totalsOf(db);
        checkSame(source, totalsOf(files), db.storeName(), QDir::toNativeSeparators(dataFolder));
        db.exec(QStringLiteral("commit"));
        return {source.products, source.protocol};
    } catch (...) {
        // The folder connection is closed before both files are removed, and the error is passed
        // on.
        files.close();
        QFile::remove(folder.filePath(TableDefs::productsFileName()));
        QFile::remove(folder.filePath(TableDefs::protocolFileName()));
        throw;
    }
}

} // namespace ServerStore
