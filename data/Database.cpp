#include "data/Database.h"

#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/DbfModule.h"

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

    try {
        for (int i = 0; i < paths.size(); ++i) {
            const QString schema = QFileInfo(QString::fromLatin1(kTables[i])).completeBaseName();
            exec(QStringLiteral("ATTACH ':memory:' AS %1").arg(schema));
            exec(QStringLiteral("CREATE VIRTUAL TABLE %1.DBF USING dbf(%2%3)")
                     .arg(schema, sqlLiteral(paths[i]), readOnly ? QStringLiteral(", 'readonly'") : QString()));
        }
    } catch (...) {
        close();
        throw;
    }
    m_readWrite = true;
    for (const char* name : kTables)
        m_readWrite = m_readWrite && m_module->isWritable(QFileInfo(QString::fromLatin1(name)).completeBaseName());
}

void Database::close()
{
    m_module = nullptr; // deleted by SQLite with the connection
    m_readWrite = false;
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
        throw AppError(errorText(query.lastError()));
    for (const SqlParam& p : params)
        query.bindValue(QLatin1Char(':') + p.name, boundValue(p.value));
    if (!query.exec())
        throw AppError(errorText(query.lastError()));
    return query;
}
