#include "data/Database.h"

#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/DbfModule.h"
#include "data/DbfTable.h"
#include "data/TableDefs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace {

const char* const kTables[] = {"Products.DBF", "Protocol.DBF"};

// The file in folder whose name equals name without regard to case ("Products.DBF" finds
// products.dbf); an exact match wins. Empty when there is none.
QString findFile(const QString& folder, const QString& name)
{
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
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString errorText(const QSqlError& error)
{
    const QString db = error.databaseText().trimmed();
    return db.isEmpty() ? error.text().trimmed() : db;
}

QVariant boundValue(const QVariant& value)
{
    // Dates travel as "YYYY-MM-DD", the form in which the tables' date fields compare.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? QVariant(value.toDate().toString(Qt::ISODate)) : QVariant();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt.date().toString(Qt::ISODate)) : QVariant();
    }
    return value;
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

void Database::open()
{
    close();
    const QString folder = m_dataFolder;
    const QString readOnlyValue = connectionStringValue(m_connectionString, QStringLiteral("ReadOnly")).trimmed();
    const bool readOnly = readOnlyValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
                          || readOnlyValue == QLatin1String("1")
                          || readOnlyValue.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;

    if (folder.isEmpty())
        throw AppError(QStringLiteral("Не указана папка с файлами данных."));
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("Не найдена папка с файлами данных %1.").arg(QDir::toNativeSeparators(folder)));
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
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw AppError(
                QStringLiteral("Не удалось открыть соединение с данными: %1").arg(errorText(db.lastError())));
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
            exec(QStringLiteral("ATTACH ':memory:' AS %1").arg(schema));
            exec(QStringLiteral("CREATE VIRTUAL TABLE %1.DBF USING dbf(%2%3)")
                     .arg(schema,
                          sqlLiteral(t.path),
                          readOnly || !t.unfit.isEmpty() ? QStringLiteral(", 'readonly'") : QString()));
        }
    } catch (...) {
        close();
        throw;
    }
    m_filesWritable = true;
    m_readWrite = true;
    for (const Table& t : m_tables) {
        const bool writable = m_module->isWritable(QFileInfo(t.name).completeBaseName());
        m_readWrite = m_readWrite && writable;
        if (t.unfit.isEmpty())
            m_filesWritable = m_filesWritable && writable;
    }
}

bool Database::isWritable(const QString& table) const
{
    const Table* t = tableNamed(table);
    return t && t->unfit.isEmpty() && m_module && m_module->isWritable(QFileInfo(t->name).completeBaseName());
}

QString Database::unfitTablesMessage() const
{
    QStringList texts;
    for (const Table& t : m_tables) {
        if (!t.unfit.isEmpty())
            texts << t.unfit;
    }
    return texts.join(QStringLiteral("\n\n"));
}

int Database::fieldWidth(const QString& table, const QByteArray& field) const
{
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
    for (const QString& words : {QStringLiteral("no such column: "), QStringLiteral("has no column named ")}) {
        const int at = error.indexOf(words);
        if (at >= 0)
            column = error.mid(at + words.size()).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1);
    }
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
    QSqlDatabase db = sql();
    if (!db.isOpen())
        throw AppError(QStringLiteral("Нет соединения с файлами данных."));
    QSqlQuery query(db);
    if (!query.prepare(statement))
        throw AppError(explained(errorText(query.lastError())));
    for (const SqlParam& p : params)
        query.bindValue(QLatin1Char(':') + p.name, boundValue(p.value));
    if (!query.exec())
        throw AppError(explained(errorText(query.lastError())));
    return query;
}

Database::WriteTransaction::WriteTransaction(Database& database, const QString& table) : m_database(database)
{
    QSqlDatabase db = database.sql();
    if (!db.isOpen())
        throw AppError(QStringLiteral("Нет соединения с файлами данных."));
    if (!db.transaction())
        throw AppError(errorText(db.lastError()));
    m_open = true;
    const Table* t = database.tableNamed(table);
    DbfTable* dbf = t && database.m_module ? database.m_module->table(QFileInfo(t->name).completeBaseName()) : nullptr;
    if (!dbf)
        return;
    try {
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
    if (!m_open)
        return;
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
