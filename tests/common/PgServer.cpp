/*
 * Runs a throwaway PostgreSQL cluster for tests. start() checks that the tools exist and makes a
 * temporary folder with "cluster" and "socket" subfolders, handing both to the postgres account
 * when running as root. It then runs initdb with trust authentication and hands over to
 * startAgain(), which launches the server with pg_ctl and waits. Every server tool goes through
 * run(), which wraps it in runuser as root. exec() opens a fresh Qt connection per statement over
 * the socket. The destructor stops the server before the members go, so the folder is removed only
 * after shutdown.
 */
#include "tests/common/PgServer.h"

#include "data/ConnectionString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin";

bool asRoot()
{
    // Being root decides both the runuser wrapping in run() and the handing over of folders in
    // start().
    return ::geteuid() == 0;
}

bool giveTo(const QString& path, const struct passwd* account)
{
    // Callers pass the result of getpwnam("postgres"), whose existence unavailableReason() has
    // already checked on the root path.
    return ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) == 0;
}

} // namespace

PgServer::PgServer() = default;

PgServer::~PgServer()
{
    stop();
}

QString PgServer::binFolder() const
{
    return QString::fromLatin1(kBin);
}

QString PgServer::unavailableReason()
{
    // The first missing tool is the one reported.
    for (const char* tool : {"initdb", "pg_ctl", "postgres"}) {
        if (!QFileInfo(QStringLiteral("%1/%2").arg(QLatin1String(kBin), QLatin1String(tool))).isExecutable())
            return QStringLiteral("PostgreSQL 15 is not installed (%1/%2 missing; Debian package postgresql-15)")
                .arg(QLatin1String(kBin), QLatin1String(tool));
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is missing (Debian package libqt6sql6-psql)");
    // PostgreSQL refuses to run as root, so as root it needs both the account and runuser.
    if (asRoot() && !::getpwnam("postgres"))
        return QStringLiteral("running as root without the account \"postgres\" to run the server as");
    if (asRoot() && !QFileInfo(QStringLiteral("/usr/sbin/runuser")).isExecutable()
        && !QFileInfo(QStringLiteral("/sbin/runuser")).isExecutable())
        return QStringLiteral("running as root without runuser to start the server as \"postgres\"");
    return {};
}

bool PgServer::run(const QString& program, const QStringList& arguments, QString* error, int timeoutMs)
{
    QProcess p;
    // Merged channels put stderr into readAll(), so the error text carries the tool's complaint.
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString tool = binFolder() + QLatin1Char('/') + program;
    if (asRoot())
        p.start(QStringLiteral("runuser"),
                QStringList {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), tool} + arguments);
    else
        p.start(tool, arguments);
    // A tool still running after timeoutMs (60 seconds by default) counts as failed.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool PgServer::start(QString* error)
{
    const QString reason = unavailableReason();
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    // A second start() replaces m_dir, and the old QTemporaryDir removes its folder as it goes.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/scales-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        if (error)
            *error = m_dir->errorString();
        return false;
    }
    m_cluster = m_dir->filePath(QStringLiteral("cluster"));
    m_socket = m_dir->filePath(QStringLiteral("socket"));
    QDir().mkpath(m_cluster);
    QDir().mkpath(m_socket);
    if (asRoot()) {
        // The server's account must reach its folders; the parent stays root's, readable to all.
        const struct passwd* account = ::getpwnam("postgres");
        ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755);
        if (!giveTo(m_cluster, account) || !giveTo(m_socket, account)) {
            if (error)
                *error = QStringLiteral("cannot give %1 to the account postgres").arg(m_dir->path());
            return false;
        }
    }
    ::chmod(QFile::encodeName(m_cluster).constData(), 0700);
    // Every local connection is trusted, the superuser is named after user(), and --no-sync skips
    // flushing initdb's files.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"),
              m_cluster,
              QStringLiteral("-U"),
              user(),
              QStringLiteral("-A"),
              QStringLiteral("trust"),
              QStringLiteral("-E"),
              QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8"),
              QStringLiteral("--no-sync")},
             error))
        return false;
    return startAgain(error);
}

bool PgServer::startAgain(QString* error)
{
    // With listen_addresses empty there is no TCP; the port then only names the socket file inside
    // the private folder, so 5432 does not clash with another server. With m_durable false this
    // passes fsync=off.
    const QString options = QStringLiteral("-c listen_addresses='' -k %1 -p %2 -c fsync=%3 -c max_connections=40")
                                .arg(m_socket)
                                .arg(port())
                                .arg(m_durable ? QStringLiteral("on") : QStringLiteral("off"));
    // -w makes pg_ctl return only once the server accepts connections; its log goes into the
    // cluster folder.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"),
              m_cluster,
              QStringLiteral("-l"),
              m_cluster + QStringLiteral("/server.log"),
              QStringLiteral("-o"),
              options,
              QStringLiteral("-w"),
              QStringLiteral("start")},
             error))
        return false;
    m_running = true;
    return true;
}

bool PgServer::stop()
{
    if (!m_running)
        return true;
    // The flag is cleared before the stop command runs, so a stop that fails is not retried by the
    // destructor.
    m_running = false;
    return run(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"),
                m_cluster,
                QStringLiteral("-m"),
                QStringLiteral("fast"),
                QStringLiteral("-w"),
                QStringLiteral("stop")},
               nullptr);
}

bool PgServer::requirePassword(const QString& account, const QString& password, QString* error)
{
    QString quoted = password;
    // Single quotes are doubled for the SQL literal: it's becomes 'it''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!exec(QStringLiteral("create role \"%1\" login password '%2'").arg(account, quoted), error))
        return false;
    // The first matching line of pg_hba.conf wins: this one goes before initdb's "trust" lines.
    QFile hba(m_cluster + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::ReadOnly)) {
        if (error)
            *error = hba.errorString();
        return false;
    }
    // The whole old file is kept and written back after the new line.
    const QByteArray rest = hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = hba.errorString();
        return false;
    }
    // For account "clerk" the first line becomes "local all clerk scram-sha-256".
    hba.write(QStringLiteral("local all %1 scram-sha-256\n").arg(account).toUtf8() + rest);
    hba.close();
    // reload makes the running server reread pg_hba.conf without a restart.
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_cluster, QStringLiteral("reload")}, error);
}

bool PgServer::exec(const QString& statement, QString* error)
{
    // A unique name per call keeps repeated calls from colliding with each other or with other
    // connections in the process.
    const QString connection = QStringLiteral("pgserver-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        // A host that is a folder path makes libpq connect over the Unix socket in that folder.
        db.setHostName(m_socket);
        db.setPort(port());
        db.setUserName(user());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(statement);
            if (!ok && error)
                *error = q.lastError().text();
            db.close();
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool PgServer::createDatabase(const QString& name, QString* error)
{
    // Double quotes keep the name's case as given.
    return exec(QStringLiteral("create database \"%1\"").arg(name), error);
}

QString PgServer::connectionString(const QString& database) const
{
    // Same socket folder, port and superuser as exec() uses, with no password.
    ServerAddress a;
    a.host = m_socket;
    a.port = port();
    a.database = database;
    a.user = user();
    return buildServerConnectionString(a);
}
