#include "tools/import-data/DataImport.h"

#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/DbfFile.h"
#include "data/TableDefs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataImport {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The file of that name in the folder, whatever the letter case of its name; empty when none.
QString findTable(const QDir& folder, const QString& name)
{
    for (const QString& entry : folder.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return QString();
}

void syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies a file and makes the copy durable before anything is renamed onto it.
void copyDurably(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Не удалось прочитать %1: %2").arg(native(from), in.errorString()));
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw AppError(QStringLiteral("Не удалось записать %1: %2").arg(native(to), out.errorString()));
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw AppError(QStringLiteral("Не удалось прочитать %1: %2").arg(native(from), in.errorString()));
        if (out.write(block) != block.size())
            throw AppError(QStringLiteral("Не удалось записать %1: %2").arg(native(to), out.errorString()));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw AppError(QStringLiteral("Не удалось записать %1: %2").arg(native(to), out.errorString()));
}

// The table as the program opens it: the header agrees with the file's size, and every field the
// program uses is there with a kind that holds its values (otherwise the program would open it
// for reading only). Messages name the file as the operator knows it, in the source folder.
void checkStructure(const QString& staged, const QString& shownPath, const QString& tableName)
{
    DbfFile table;
    table.open(staged, false);
    const QString unfit = TableDefs::unfitFieldsMessage(tableName, native(shownPath), table.fields());
    if (!unfit.isEmpty())
        throw AppError(unfit);
}

// Every row of both tables read through the program's connection, as the windows read them.
void checkRows(const QString& folder)
{
    const QString connection = QStringLiteral("scales-import-check");
    {
        Database db(connection);
        db.setConnectionString(BuildConnectionString(folder));
        db.open();
        for (const QString& table : {TableDefs::productsFileName(), TableDefs::protocolFileName()}) {
            QSqlQuery query = db.exec(QStringLiteral("select * from %1").arg(table));
            const int columns = query.record().count();
            while (query.next()) {
                for (int i = 0; i < columns; ++i)
                    query.value(i);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Gives a staged table the owner and mode of the table it replaces, or the operators' group.
void setOwnership(const QString& staged, const QString& replaced, const QString& group)
{
    const QByteArray stagedName = QFile::encodeName(staged);
    struct stat old;
    if (!replaced.isEmpty() && ::stat(QFile::encodeName(replaced).constData(), &old) == 0) {
        if (::chown(stagedName.constData(), old.st_uid, old.st_gid) != 0
            || ::chmod(stagedName.constData(), old.st_mode & 07777) != 0)
            throw AppError(QStringLiteral("Не удалось передать права файла %1 новой копии: %2")
                               .arg(native(replaced), QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    if (!group.isEmpty()) {
        if (const struct group* g = ::getgrnam(QFile::encodeName(group).constData())) {
            if (::chown(stagedName.constData(), uid_t(-1), g->gr_gid) != 0)
                throw AppError(QStringLiteral("Не удалось передать файл %1 группе %2: %3")
                                   .arg(native(staged), group, QString::fromLocal8Bit(strerror(errno))));
        }
    }
    ::chmod(stagedName.constData(), 0664);
}

void renameOrThrow(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppError(QStringLiteral("Не удалось переименовать %1 в %2: %3")
                           .arg(native(from), native(to), QString::fromLocal8Bit(strerror(errno))));
}

} // namespace

qint64 headerRecordCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(8);
    if (header.size() < 8)
        return -1;
    return qFromLittleEndian<quint32>(header.constData() + 4);
}

Result run(const Options& options)
{
    const QDir source(options.source);
    if (!source.exists())
        throw AppError(QStringLiteral("Папка %1 не найдена.").arg(native(options.source)));
    const QFileInfo targetInfo(options.target);
    if (!targetInfo.isDir())
        throw AppError(QStringLiteral("Папка данных %1 не найдена.").arg(native(options.target)));
    // The data folder may be a link (/usr/lib/scales/Data); work where it leads.
    const QDir target(targetInfo.canonicalFilePath());

    struct Table
    {
        QString name;
        QString from, staged, current;
    };
    Table tables[] = {{TableDefs::productsFileName(), {}, {}, {}}, {TableDefs::protocolFileName(), {}, {}, {}}};

    bool targetHoldsRows = false;
    for (Table& t : tables) {
        t.from = findTable(source, t.name);
        if (t.from.isEmpty())
            throw AppError(QStringLiteral("В папке %1 нет файла %2.").arg(native(source.path()), t.name));
        t.current = findTable(target, t.name);
        if (!t.current.isEmpty() && headerRecordCount(t.current) != 0)
            targetHoldsRows = true;
    }
    if (targetHoldsRows && !options.replace)
        throw AppError(QStringLiteral("В папке %1 уже есть таблицы с записями; они не заменены. "
                                      "Чтобы заменить их, запустите с --replace: прежние файлы будут "
                                      "перенесены в соседнюю папку.")
                           .arg(native(target.path())));

    // Staged beside the data folder, on its file system, so the final step is a rename.
    QDir parent(target);
    parent.cdUp();
    QTemporaryDir staging(parent.filePath(QStringLiteral(".scales-import-XXXXXX")));
    if (!staging.isValid())
        throw AppError(QStringLiteral("Не удалось создать временную папку в %1: %2")
                           .arg(native(parent.path()), staging.errorString()));
    for (Table& t : tables) {
        t.staged = staging.filePath(t.name);
        copyDurably(t.from, t.staged);
        checkStructure(t.staged, t.from, t.name);
    }
    checkRows(staging.path());

    Result result;
    result.products = headerRecordCount(tables[0].staged);
    result.protocol = headerRecordCount(tables[1].staged);
    for (Table& t : tables)
        setOwnership(t.staged, t.current, options.group);

    if (targetHoldsRows) {
        const QString aside =
            parent.filePath(target.dirName() + QStringLiteral(".before-import-")
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        if (!QDir().mkdir(aside))
            throw AppError(QStringLiteral("Не удалось создать папку %1.").arg(native(aside)));
        for (Table& t : tables) {
            if (!t.current.isEmpty()) {
                renameOrThrow(t.current, QDir(aside).filePath(QFileInfo(t.current).fileName()));
                t.current.clear();
            }
        }
        result.movedAside = aside;
    }
    for (Table& t : tables) {
        // An empty table of another letter case would stay beside the new one.
        if (!t.current.isEmpty() && QFileInfo(t.current).fileName() != t.name && !QFile::remove(t.current))
            throw AppError(QStringLiteral("Не удалось удалить %1.").arg(native(t.current)));
        renameOrThrow(t.staged, target.filePath(t.name));
    }
    syncPath(target.path());
    return result;
}

} // namespace DataImport
