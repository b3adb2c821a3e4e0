/*
 * Helpers for the catalogue tests. An Installation owns a temporary folder and fills its Data
 * subfolder with tables made by TableDefs. It adds and reads Products.DBF rows through connections
 * that are opened and closed inside each call, so no connection stays open while the program under
 * test runs. Free functions make a file unwritable for the current user and undo it again.
 * runClosingModals runs an action while a timer closes each modal window the action opens.
 */
#include "tests/catalogue/CatalogueFixture.h"

#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/TableDefs.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

Installation::Installation()
{
    // Records a test failure if the temporary folder could not be created; every path this class
    // hands out lies inside that folder.
    QVERIFY(m_dir.isValid());
}

void Installation::createTables()
{
    TableDefs::createEmptyTables(dataFolder());
}

void Installation::addProducts(const QList<ProductRow>& rows)
{
    // A connection of its own, named "fixture", opened here and closed before returning, so the
    // table is free again when the program under test opens it.
    Database db(QStringLiteral("fixture"));
    db.setConnectionString(BuildConnectionString(dataFolder()));
    db.open();
    for (const ProductRow& r : rows) {
        // Each row becomes one insert with named parameters. PROD_UW_R and PROD_UW_S both receive
        // the row's uwS text, and PROD_UWACC is set to 0.0 for every row.
        db.exec(QStringLiteral("insert into Products.DBF (PROD_ID,PROD_CODE,PROD_NAME,PROD_UW_R,PROD_UW_S,"
                               "PROD_UWACC,PROD_PACKW,PROD_WLPAR,PROD_WHPAR) values (:PROD_ID,:PROD_CODE,:PROD_NAME,"
                               ":PROD_UW_R,:PROD_UW_S,:PROD_UWACC,:PROD_PACKW,:PROD_WLPAR,:PROD_WHPAR)"),
                {{QStringLiteral("PROD_ID"), r.id},
                 {QStringLiteral("PROD_CODE"), r.code},
                 {QStringLiteral("PROD_NAME"), r.name},
                 {QStringLiteral("PROD_UW_R"), r.uwS},
                 {QStringLiteral("PROD_UW_S"), r.uwS},
                 {QStringLiteral("PROD_UWACC"), 0.0},
                 {QStringLiteral("PROD_PACKW"), r.packW},
                 {QStringLiteral("PROD_WLPAR"), r.wl},
                 {QStringLiteral("PROD_WHPAR"), r.wh}});
    }
    db.close();
}

QStringList Installation::productRows()
{
    QStringList rows;
    Database db(QStringLiteral("fixture"));
    db.setConnectionString(BuildConnectionString(dataFolder()));
    db.open();
    {
        QSqlQuery q = db.exec(QStringLiteral("select PROD_ID, PROD_CODE, PROD_NAME from Products.DBF"));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                        + q.value(2).toString();
    }
    db.close();
    return rows;
}

namespace {

// Reads the inode flags with FS_IOC_GETFLAGS and writes them back with only FS_IMMUTABLE_FL
// changed, so the other attributes survive. The result is false if the file cannot be opened or if
// either ioctl fails; setting the flag needs root's privilege.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool makeReadOnly(const QString& path)
{
    // For other users only the read bits are kept, so the owner loses write access; the result is
    // whatever QFile::setPermissions reports.
    if (geteuid() != 0)
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Root ignores permission bits; the immutable attribute stops root as well.
    return setImmutable(path, true);
}

void undoReadOnly(const QString& path)
{
    if (geteuid() == 0)
        setImmutable(path, false);
    // Owner write is restored for root and other users alike. For root the immutable flag is
    // cleared first, since permissions cannot be changed on an immutable file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QStringList runClosingModals(const std::function<void()>& action, const std::function<void(QWidget*)>& onOpen)
{
    QStringList opened;
    QTimer closer;
    // Every 5 ms the timer looks for a modal window. It fires inside the modal window's own event
    // loop, which is what lets it close windows that would otherwise block action().
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The class name is recorded before onOpen runs, so the caller can inspect or fill the
        // window before it is closed.
        opened << QString::fromLatin1(modal->metaObject()->className());
        if (onOpen)
            onOpen(modal);
        // A QDialog is rejected so its exec() returns; any other modal widget is just closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    closer.start();
    // The action runs synchronously. The timer only fires while the action spins an event loop, so
    // an action that opens no modal window records nothing and returns at once.
    action();
    closer.stop();
    return opened;
}
