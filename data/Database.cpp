/*
 * Opens the two tables, either as dBASE files attached through a virtual-table module to an
 * in-memory SQLite connection, or as tables on a PostgreSQL server, and runs every statement
 * through exec. open takes the read-only flag, the driver and the folder from the connection
 * string given to setConnectionString, checks the folder and files, and reads each file's fields
 * to judge whether they fit before attaching it. The per-table flags (unfit, missing, writable)
 * feed grantAccess, isWritable and explained. A WriteTransaction wraps a write in a SQLite
 * transaction plus the file's write lock, or in a server transaction with an exclusive table lock.
 * close resets all state and removes the named connection.
 */
#include "data/Database.h"

#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/DbfModule.h"
#include "data/DbfTable.h"
#include "data/ServerSchema.h"
#include "data/TableDefs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// open pairs paths[i] with kTables[i], so this order is also the order of m_tables; the schemas
// are named after the base names, Products and Protocol.
const char* const kTables[] = {"Products.DBF", "Protocol.DBF"};

// The file in folder whose name equals name without regard to case ("Products.DBF" finds
// products.dbf); an exact match wins. Empty when there is none.
QString findFile(const QString& folder, const QString& name)
{
    // The exact name is tried first; otherwise the first case-insensitive match in entryList's
    // order, hidden and system files included, is taken.
    const QDir dir(folder);
    const QFileInfo exact(dir.filePath(name));
    if (exact.isFile())
        return exact.filePath();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return {};
}

QString sqlLiteral(const QString& text)
{
    // Single quotes are doubled, so O'Brien becomes 'O''Brien'; used for the file path handed to
    // the dbf module.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString errorText(const QSqlError& error)
{
    // The database's own message is preferred; Qt's text is the fallback.
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

QVariant boundValue(const QVariant& value)
{
    // Dates travel as "YYYY-MM-DD", the form in which the tables' date fields compare.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? QVariant(value.toDate().toString(Qt::ISODate)) : QVariant();
    // A date-time keeps only its date, and an invalid one is bound as null.
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt.date().toString(Qt::ISODate)) : QVariant();
    }
    return value;
}

// Where the server's tables are, for messages: the database, the service and the host.
QString storeNameOf(const ServerAddress& a)
{
    // Empty parts are left out, and the port only appears after a host and only when above 0, so a
    // blank address gives an empty name.
    QStringList parts;
    if (!a.database.isEmpty())
        parts << QStringLiteral("\"%1\"").arg(a.database);
    if (!a.service.isEmpty())
        parts << QStringLiteral("(служба %1)").arg(a.service);
    if (!a.host.isEmpty())
        parts << QStringLiteral("на %1%2").arg(a.host, a.port > 0 ? QStringLiteral(":%1").arg(a.port) : QString());
    return parts.join(QLatin1Char(' '));
}

} // namespace

Database::Database(const QString& connectionName) : m_connectionName(connectionName) { }

Database::~Database()
{
    close();
}

void Database::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
    // The folder is taken once here; for a server string without DefaultDir it is empty.
    m_dataFolder = connectionStringValue(connectionString, QStringLiteral("DefaultDir"));
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase Database::sql() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QString Database::storeName() const
{
    // For files the store is the folder itself, shown with native separators.
    if (!m_server)
        return QDir::toNativeSeparators(m_dataFolder);
    return storeNameOf(serverAddressOf(m_connectionString));
}

void Database::open()
{
    // Opening always starts from a closed state, so a reopen drops the old connection and tables
    // first.
    close();
    const QString folder = m_dataFolder;
    const QString readOnlyValue = connectionStringValue(m_connectionString, QStringLiteral("ReadOnly")).trimmed();
    // Only "True" or "Yes" in any case, or "1", make the store read-only; an absent key means
    // writable.
    const bool readOnly = readOnlyValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                          || readOnlyValue == QLatin1String("1")
                          || readOnlyValue.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;

    const QString driver = connectionStringValue(m_connectionString, QStringLiteral("Driver")).trimmed();
    // The server path returns before any folder check.
    if (isServerConnectionString(m_connectionString)) {
        openServer(readOnly, true);
        return;
    }
    // A braced driver such as BuildConnectionString's dBase driver, or no driver at all, selects
    // the files; any other name is refused.
    if (!driver.isEmpty() && !driver.startsWith(QLatin1Char('{')))
        throw AppError(QStringLiteral("Неизвестный драйвер базы данных \"%1\" в разделе [Database] файла настроек; "
                                      "известен только %2.")
                           .arg(driver, serverDriverName()));

    if (folder.isEmpty())
        throw AppError(QStringLiteral("Не указана папка с файлами данных."));
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("Не найдена папка с файлами данных %1.").arg(QDir::toNativeSeparators(folder)));
    // Every file must be found before a connection exists, so a missing file throws with nothing
    // opened.
    QStringList paths;
    for (const char* name : kTables) {
        const QString path = findFile(folder, QString::fromLatin1(name));
        if (path.isEmpty()) {
            throw AppError(QStringLiteral("Не найден файл данных %1.")
                               .arg(QDir::toNativeSeparators(QDir(folder).filePath(QString::fromLatin1(name)))));
        }
        paths << path;
    }

    {
        QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                              ? QSqlDatabase::database(m_connectionName, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // The main database is an empty in-memory one; the tables live in attached schemas.
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw AppError(
                QStringLiteral("Не удалось открыть соединение с данными: %1").arg(errorText(db.lastError())));
        // The raw sqlite3 handle is used only when the driver reports exactly that type, since the
        // module must be installed on it.
        const QVariant handle = db.driver()->handle();
        sqlite3* raw = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                           ? *static_cast<sqlite3* const*>(handle.constData())
                           : nullptr;
        m_module = raw ? DbfModule::install(raw) : nullptr;
        if (!m_module) {
            db.close();
            throw AppError(QStringLiteral("Не удалось подключить модуль файлов данных к SQLite."));
        }
    }

    // The fields are checked before the tables are attached: a table whose fields do not serve
    // is attached for reading only. A header that cannot be read is reported by the attach.
    m_tables.clear();
    // A header that fails to read leaves the table with no fields and an empty unfit text, so the
    // CREATE VIRTUAL TABLE below is what reports it.
    for (int i = 0; i < paths.size(); ++i) {
        Table t;
        t.name = QString::fromLatin1(kTables[i]);
        t.path = paths[i];
        try {
            DbfFile file;
            file.open(paths[i], false);
            t.fields = file.fields();
            t.unfit = TableDefs::unfitFieldsMessage(t.name, file.displayName(), t.fields);
            t.missing = TableDefs::missingFields(t.name, t.fields);
        } catch (const AppError&) {
        }
        m_tables.push_back(t);
    }

    try {
        for (const Table& t : m_tables) {
            const QString schema = QFileInfo(t.name).completeBaseName();
            // Each table gets its own in-memory schema with a virtual table DBF, so statements
            // name it as Products.DBF; a read-only store or unfit fields add the 'readonly'
            // argument.
            exec(QStringLiteral("ATTACH ':memory:' AS %1").arg(schema));
            exec(QStringLiteral("CREATE VIRTUAL TABLE %1.DBF USING dbf(%2%3)")
                     .arg(schema,
                          sqlLiteral(t.path),
                          readOnly || !t.unfit.isEmpty() ? QStringLiteral(", 'readonly'") : QString()));
        }
    } catch (...) {
        // Any failed attach closes everything, so open never leaves a half-attached connection.
        close();
        throw;
    }
    for (Table& t : m_tables)
        t.writable = m_module->isWritable(QFileInfo(t.name).completeBaseName());
    grantAccess();
}

void Database::openServerOnly()
{
    close();
    if (!isServerConnectionString(m_connectionString))
        throw AppError(QStringLiteral("Не указан сервер базы данных."));
    // Connects without reading any table, so m_tables stays empty; a string that names no server
    // is refused.
    openServer(false, false);
}

void Database::openServer(bool readOnly, bool withTables)
{
    const ServerAddress a = serverAddressOf(m_connectionString);
    // Set before connecting; on failure close resets it.
    m_server = true;
    m_serverReadOnly = readOnly;
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        // The connection is invalid when Qt has no QPSQL plugin.
        if (!db.isValid()) {
            failure = QStringLiteral("Нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql): "
                                     "данные на сервере недоступны.");
        } else {
            db.setHostName(a.host);
            if (a.port > 0)
                db.setPort(a.port);
            db.setDatabaseName(a.database);
            db.setUserName(a.user);
            // The password is never given here: libpq reads ~/.pgpass (PGPASSFILE) or the service file.
            QStringList options = {QStringLiteral("connect_timeout=5"), QStringLiteral("application_name=scales")};
            if (!a.service.isEmpty())
                options << QStringLiteral("service=%1").arg(a.service);
            db.setConnectOptions(options.join(QLatin1Char(';')));
            // Masses and sums arrive as numbers, as the .DBF store gives them, not as texts.
            db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            if (!db.open())
                failure = QStringLiteral("Не удалось подключиться к серверу базы данных %1:\n%2")
                              .arg(storeNameOf(a), errorText(db.lastError()));
        }
    }
    if (!failure.isEmpty()) {
        close();
        throw AppError(failure);
    }

    try {
        // A read-only session makes the server refuse writes, and the rights check below reads the
        // same setting.
        if (readOnly)
            exec(QStringLiteral("set session characteristics as transaction read only"));
        m_tables.clear();
        for (const char* name : kTables) {
            // Without tables the loop ends at once.
            if (!withTables)
                break;
            Table t;
            t.name = QString::fromLatin1(name);
            t.path = ServerSchema::qualifiedName(t.name);
            // The columns of each table's "dbf" table in its own schema, in ordinal order so the
            // fields keep their table order.
            QSqlQuery columns = exec(QStringLiteral("select column_name, data_type, character_maximum_length, "
                                                    "numeric_precision, numeric_scale from information_schema.columns "
                                                    "where table_schema = :SCHEMA and table_name = 'dbf' "
                                                    "order by ordinal_position"),
                                     {{QStringLiteral("SCHEMA"), ServerSchema::schemaOf(t.name)}});
            while (columns.next()) {
                t.fields.push_back(ServerSchema::fieldOfColumn(columns.value(0).toString(),
                                                               columns.value(1).toString(),
                                                               columns.value(2).toInt(),
                                                               columns.value(3).toInt(),
                                                               columns.value(4).toInt()));
            }
            // A table with no visible columns counts as absent.
            if (t.fields.empty()) {
                throw AppError(QStringLiteral("В базе данных %1 нет таблицы %2 (для %3). Создайте таблицы командой "
                                              "\"scales-db init\" или перенесите данные командой \"scales-db import\".")
                                   .arg(storeNameOf(a), t.path, t.name));
            }
            const QString shown = QStringLiteral("%1 в базе данных %2").arg(t.path, storeNameOf(a));
            t.unfit = TableDefs::unfitFieldsMessage(t.name, shown, t.fields);
            t.missing = TableDefs::missingFields(t.name, t.fields);
            QSqlQuery rights = exec(QStringLiteral("select has_table_privilege(cast(:T as text), 'INSERT') "
                                                   "and has_table_privilege(cast(:T as text), 'UPDATE') "
                                                   "and has_table_privilege(cast(:T as text), 'DELETE') "
                                                   "and current_setting('transaction_read_only') = 'off'"),
                                    {{QStringLiteral("T"), t.path}});
            // Writable only when INSERT, UPDATE and DELETE are all granted and the session is not
            // read-only; a missing row counts as not writable.
            t.writable = !readOnly && rights.next() && rights.value(0).toBool();
            m_tables.push_back(t);
        }
    } catch (...) {
        close();
        throw;
    }
    grantAccess();
}

void Database::grantAccess()
{
    // m_readWrite needs every table fit and writable; m_filesWritable only asks the fit tables to
    // be writable. An unfit Protocol beside a writable Products gives false and true; no tables
    // gives true for both.
    m_filesWritable = true;
    m_readWrite = true;
    for (const Table& t : m_tables) {
        m_readWrite = m_readWrite && t.writable && t.unfit.isEmpty();
        if (t.unfit.isEmpty())
            m_filesWritable = m_filesWritable && t.writable;
    }
}

// Only a server connection can be broken; a null libpq handle counts as broken.
bool Database::connectionBroken() const
{
    if (!m_server || !QSqlDatabase::contains(m_connectionName))
        return false;
    const QVariant handle = sql().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

// Does nothing for files; on a server, a closed or broken connection is reopened before a
// statement runs.
void Database::ensureConnected()
{
    if (!m_server || !QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase db = sql();
    if (db.isOpen() && !connectionBroken())
        return;
    // A new connection would run the rest of a write outside its transaction and its lock.
    if (m_inServerWrite)
        throw AppError(QStringLiteral("Нет связи с сервером базы данных %1.").arg(storeName()));
    db.close();
    if (!db.open())
        throw AppError(
            QStringLiteral("Нет связи с сервером базы данных %1:\n%2").arg(storeName(), errorText(db.lastError())));
    // A fresh connection starts with default session settings, so the read-only setting is set
    // again.
    if (m_serverReadOnly) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("set session characteristics as transaction read only"));
    }
}

void Database::beginServerWrite(const QString& table)
{
    if (!m_server)
        return;
    ensureConnected();
    QSqlDatabase db = sql();
    // Set before the transaction starts so that a broken connection inside it throws in
    // ensureConnected instead of reconnecting.
    m_inServerWrite = true;
    if (!db.transaction()) {
        m_inServerWrite = false;
        throw AppError(
            QStringLiteral("Нет связи с сервером базы данных %1:\n%2").arg(storeName(), errorText(db.lastError())));
    }
    try {
        // EXCLUSIVE lets others read but not write until this transaction ends.
        exec(QStringLiteral("lock table %1 in exclusive mode").arg(ServerSchema::qualifiedName(table)));
    } catch (...) {
        rollbackServerWrite();
        throw;
    }
}

void Database::commitServerWrite()
{
    if (!m_server)
        return;
    // Cleared before the commit; the error text is kept before the rollback can replace lastError.
    m_inServerWrite = false;
    QSqlDatabase db = sql();
    if (!db.commit()) {
        const QString text = errorText(db.lastError());
        rollbackServerWrite();
        throw AppError(
            QStringLiteral("Не удалось сохранить запись на сервере базы данных %1:\n%2").arg(storeName(), text));
    }
}

void Database::rollbackServerWrite()
{
    if (!m_server || !QSqlDatabase::contains(m_connectionName))
        return;
    m_inServerWrite = false;
    QSqlDatabase db = sql();
    // A rollback is only sent over a live connection; a lost connection ends the transaction on
    // the server anyway.
    if (!connectionBroken())
        db.rollback();
}

bool Database::isWritable(const QString& table) const
{
    const Table* t = tableNamed(table);
    // On a server the flag read at open is used; for files the module is asked each time. An
    // unknown table gives false.
    if (m_server)
        return t && t->unfit.isEmpty() && t->writable;
    return t && t->unfit.isEmpty() && m_module && m_module->isWritable(QFileInfo(t->name).completeBaseName());
}

QString Database::unfitTablesMessage() const
{
    // The texts of the unfit tables, joined by blank lines; empty when every table fits.
    QStringList texts;
    for (const Table& t : m_tables) {
        if (!t.unfit.isEmpty())
            texts << t.unfit;
    }
    return texts.join(QStringLiteral("\n\n"));
}

int Database::fieldWidth(const QString& table, const QByteArray& field) const
{
    // -1 when the table or the field is unknown; field names compare without regard to case.
    if (const Table* t = tableNamed(table)) {
        for (const DbfField& f : t->fields) {
            if (f.name.compare(field, Qt::CaseInsensitive) == 0)
                return f.length;
        }
    }
    return -1;
}

const Database::Table* Database::tableNamed(const QString& name) const
{
    for (const Table& t : m_tables) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString Database::explained(const QString& error) const
{
    // SQLite's words for a column a table lacks: "no such column: p.IS_CANCEL" in a condition,
    // "table DBF has no column named IS_CANCEL" in an insert.
    QString column;
    // The column name is the word after the phrase, with any alias cut off at the last dot: "no
    // such column: p.IS_CANCEL" gives "IS_CANCEL".
    for (const QString& words : {QStringLiteral("no such column: "), QStringLiteral("has no column named ")}) {
        const int at = error.indexOf(words);
        if (at >= 0)
            column = error.mid(at + words.size()).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1);
    }
    // The first unfit table whose path is named in the error, or that lacks the column, explains
    // it; otherwise the error is returned unchanged.
    for (const Table& t : m_tables) {
        if (t.unfit.isEmpty())
            continue;
        if (error.contains(QDir::toNativeSeparators(t.path))
            || (!column.isEmpty() && t.missing.contains(column, Qt::CaseInsensitive)))
            return t.unfit;
    }
    return error;
}

void Database::close()
{
    m_module = nullptr; // deleted by SQLite with the connection
    // The state is reset even when no connection is registered.
    m_server = false;
    m_serverReadOnly = false;
    m_inServerWrite = false;
    m_readWrite = false;
    m_filesWritable = false;
    m_tables.clear();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlQuery Database::exec(const QString& statement, const SqlParams& params)
{
    // On a server this may reconnect first, or throw inside a write.
    ensureConnected();
    QSqlDatabase db = sql();
    if (!db.isOpen())
        throw AppError(QStringLiteral("Нет соединения с файлами данных."));
    QSqlQuery query(db);
    // Every caller reads a result once, front to back, so Qt need not keep the rows it has read.
    // Not on a server: Qt's PostgreSQL driver then fetches row by row and drops the unread rows
    // when the connection runs another statement meanwhile.
    query.setForwardOnly(!m_server);
    // A lost server connection gets its own message; any other failure is passed through
    // explained.
    const auto failed = [this, &query] {
        if (connectionBroken())
            return AppError(QStringLiteral("Нет связи с сервером базы данных %1:\n%2")
                                .arg(storeName(), errorText(query.lastError())));
        return AppError(explained(errorText(query.lastError())));
    };
    // A server prepares only queries and row changes; a statement without parameters (a lock, a
    // schema, a session setting) is sent as it stands.
    if (m_server && params.empty()) {
        if (!query.exec(statement))
            throw failed();
        return query;
    }
    if (!query.prepare(statement))
        throw failed();
    // Each parameter is bound as ':' plus its name, with dates in their text form.
    for (const SqlParam& p : params)
        query.bindValue(QLatin1Char(':') + p.name, boundValue(p.value));
    if (!query.exec())
        throw failed();
    return query;
}

Database::WriteTransaction::WriteTransaction(Database& database, const QString& table) : m_database(database)
{
    // A server write is a transaction with a table lock and needs no file lock.
    if (database.m_server) {
        database.beginServerWrite(table);
        m_open = true;
        return;
    }
    QSqlDatabase db = database.sql();
    if (!db.isOpen())
        throw AppError(QStringLiteral("Нет соединения с файлами данных."));
    if (!db.transaction())
        throw AppError(errorText(db.lastError()));
    m_open = true;
    // A table that is unknown, or one the module does not hold, gets a transaction without a file
    // lock.
    const Table* t = database.tableNamed(table);
    DbfTable* dbf = t && database.m_module ? database.m_module->table(QFileInfo(t->name).completeBaseName()) : nullptr;
    if (!dbf)
        return;
    try {
        // The lock is taken after the transaction starts; if the lock or the refresh fails,
        // release rolls the transaction back.
        dbf->file().lockForWrite();
        m_file = &dbf->file();
        // What another program wrote before the lock was taken is read now.
        dbf->refresh();
    } catch (...) {
        release();
        throw;
    }
}

Database::WriteTransaction::~WriteTransaction()
{
    release();
}

void Database::WriteTransaction::commit()
{
    // Committing twice, or after a failed start, does nothing.
    if (!m_open)
        return;
    if (m_database.m_server) {
        // m_open is cleared first so that release does not roll back a second time;
        // commitServerWrite already rolls back on failure.
        m_open = false;
        m_database.commitServerWrite(); // rolls back when it fails
        return;
    }
    QSqlDatabase db = m_database.sql();
    const bool committed = db.commit();
    const QString error = committed ? QString() : errorText(db.lastError());
    // A failed commit may leave the transaction open: release() rolls it back then.
    m_open = !committed;
    release();
    if (!committed)
        throw AppError(m_database.explained(error));
}

void Database::WriteTransaction::release()
{
    // Safe to call again: each step clears its flag, and the file lock is released last in every
    // case.
    if (m_open && m_database.m_server) {
        m_open = false;
        m_database.rollbackServerWrite();
    }
    if (m_open) {
        QSqlDatabase db = m_database.sql();
        if (db.isOpen())
            db.rollback();
        m_open = false;
    }
    if (m_file) {
        m_file->unlock();
        m_file = nullptr;
    }
}
