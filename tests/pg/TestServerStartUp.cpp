// The program's start-up with scales.ini naming a PostgreSQL server that the test starts itself:
// the catalogue from the server, and clear messages when the server or its tables are missing,
// after which the program opens empty as it does without its Data folder.
#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/MsgBox.h"
#include "catalogue/fMain.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/common/PgServer.h"
#include "tools/scales-db/ServerStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// One server runs for the whole case. Each test writes scales.ini into m_dir and builds the
// program's windows with start. cleanup destroys them and drains the recorded message boxes, so
// the next test starts with none.
class TestServerStartUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without a usable PostgreSQL installation the whole case is skipped rather than failed.
        const QString reason = PgServer::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        m_server = std::make_unique<PgServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        m_app.reset();
        MsgBox::takeRecords();
    }

    void cleanupTestCase() { m_server.reset(); }

    void catalogueFromTheServer()
    {
        const QString name = database(true);
        {
            Database db(QStringLiteral("setup"));
            db.setConnectionString(m_server->connectionString(name));
            db.open();
            db.exec(QStringLiteral(
                "insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME) values (1, '000101', 'Шайба')"));
            db.exec(QStringLiteral(
                "insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME) values (2, '000102', 'Анкер')"));
        }
        writeIni(name, m_server->socketFolder());
        // The program starts twice over the same database, so the second start must find the
        // off-catalogue row and not add another.
        for (int run = 0; run < 2; ++run) {
            start();
            QCOMPARE(MsgBox::takeRecords().size(), 0);
            Database* db = m_app->context.acMain;
            QVERIFY(db->isServer());
            QVERIFY(db->isReadWrite());
            SnapshotModel* list = m_app->context.qryProducts;
            QCOMPARE(list->rowCount(), 2);
            // Row 0 holds the product inserted second, so the list does not follow insertion
            // order.
            QCOMPARE(list->value(0, QStringLiteral("PROD_NAME")).toString(), QStringLiteral("Анкер"));
            // The off-catalogue row is made once, on the server.
            QSqlQuery q = db->exec(QStringLiteral("select count(*) from Products.DBF where PROD_CODE = '000000'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            m_app.reset();
        }
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("Data")))); // no folder is made
    }

    void startUpErrors_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server not running")
            << QStringLiteral("no server") << QStringLiteral("Не удалось подключиться к серверу базы данных");
        QTest::newRow("tables not made") << QStringLiteral("no tables") << QStringLiteral("scales-db init");
    }

    void startUpErrors()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        QTemporaryDir nowhere;
        // For the server-less row, the host is an empty temporary folder, where no server socket
        // exists; that database still gets its tables, so only the connection can fail.
        if (situation == QLatin1String("no server"))
            writeIni(database(true), nowhere.path());
        else
            writeIni(database(false), m_server->socketFolder());
        start();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        // Exactly one error box, even though the start goes on to open its windows.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QVERIFY2(boxes[0].text.contains(expected), qPrintable(boxes[0].text));
        // As without a Data folder: the program runs on an empty catalogue.
        QCOMPARE(m_app->context.qryProducts->rowCount(), 0);
        // After the failure the settings and the main window still exist, as in a start without a
        // Data folder.
        QVERIFY(m_app->context.SettingsFile);
        QVERIFY(m_app->frmMain);
    }

private:
    QString database(bool withTables)
    {
        // Each call makes a new database, startup1, startup2 and so on, so tests never see each
        // other's rows; if one cannot be created, qFatal ends the run at once.
        const QString name = QStringLiteral("startup%1").arg(++m_databases);
        QString error;
        if (!m_server->createDatabase(name, &error))
            qFatal("create database: %s", qPrintable(error));
        if (withTables)
            ServerStore::init(serverAddressOf(m_server->connectionString(name)));
        return name;
    }

    void writeIni(const QString& name, const QString& host)
    {
        QFile ini(m_dir.filePath(QStringLiteral("scales.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The arg calls fill %1 to %4 in order: host, the server's port, the database name and the
        // server's user.
        ini.write(QStringLiteral(
                      "[Params]\nSound=0\n\n[Database]\nDriver=PostgreSQL\nHost=%1\nPort=%2\nDatabase=%3\nUser=%4\n")
                      .arg(host)
                      .arg(m_server->port())
                      .arg(name, m_server->user())
                      .toUtf8());
    }

    // The program path is a file named scales inside m_dir, so the program reads the scales.ini
    // written there, and a Data folder it made would appear there.
    void start() { m_app = std::make_unique<AppWindows>(m_dir.filePath(QStringLiteral("scales")), QStringList()); }

    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<AppWindows> m_app;
    QTemporaryDir m_dir;
    int m_databases = 0;
};

SCALES_GUI_TEST_MAIN(TestServerStartUp)
#include "TestServerStartUp.moc"
