#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL 15 server of the test's own: initdb into a temporary folder, listening on a Unix
// socket in that folder only (no TCP port), trusted local connections as the account "postgres",
// stopped and removed with the object. As root the server runs as the unprivileged account
// "postgres" (runuser), which owns the folder; otherwise it runs as the calling user.
class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Why no server can be made here (the binaries or the account are missing); empty when one can.
    static QString unavailableReason();

    // A server that flushes its writes to disk as a real one does (fsync on); by default the test
    // server skips the flushes. Set before start().
    void setDurable(bool durable) { m_durable = durable; }

    // initdb and start; false with the reason in error.
    bool start(QString* error);
    bool stop(); // a fast shutdown, waiting for it
    bool startAgain(QString* error); // after stop(), on the same folder

    // Makes the server ask the account for its password on the socket (scram-sha-256) instead of
    // trusting it; the account's password is set to password. False with the reason in error.
    bool requirePassword(const QString& account, const QString& password, QString* error);

    // Creates an empty database; false with the server's words in error.
    bool createDatabase(const QString& name, QString* error);

    QString socketFolder() const { return m_socket; } // the "host" to give a client
    int port() const { return 5432; }
    QString user() const { return QStringLiteral("postgres"); }
    QString binFolder() const;
    // The connection string of the program for a database on this server.
    QString connectionString(const QString& database) const;

private:
    bool exec(const QString& statement, QString* error);
    bool run(const QString& program, const QStringList& arguments, QString* error, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_cluster;
    QString m_socket;
    bool m_running = false;
    bool m_durable = false;
};
