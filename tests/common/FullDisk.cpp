/*
 * SmallFileSystem mounts a tmpfs over its own temporary folder when it is constructed and records
 * strerror if the mount fails. It detaches the mount when it goes. fillBlocks appends 4 KiB blocks
 * to one filler file until a write fails, freeBlocks deletes that file, and fillInodes makes
 * numbered empty files until creation fails. FileSizeLimit lowers only the soft RLIMIT_FSIZE and
 * puts back the saved limits on destruction when setting succeeded.
 */
#include "tests/common/FullDisk.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallFileSystem::SmallFileSystem(int kilobytes, int inodes)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // For example, 64 kilobytes and 0 inodes give "size=64k,mode=0755"; nr_inodes is added only
    // for a positive count.
    QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (inodes > 0)
        options += ",nr_inodes=" + QByteArray::number(inodes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallFileSystem::fillBlocks()
{
    const QByteArray name = QFile::encodeName(filePath(QStringLiteral(".filler")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    qint64 taken = 0;
    const QByteArray block(4096, 'f');
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        // Stops on a full device, where a write returns -1 or 0; a partial last write is still
        // counted in taken.
        if (n <= 0)
            break;
        taken += n;
    }
    ::close(fd);
    return taken;
}

int SmallFileSystem::fillInodes()
{
    int made = 0;
    for (;; ++made) {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral(".inode%1").arg(made)));
        // O_EXCL with a fresh numbered name each time means every successful open used one new
        // inode.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            break;
        ::close(fd);
    }
    return made;
}

void SmallFileSystem::freeBlocks()
{
    QFile::remove(filePath(QStringLiteral(".filler")));
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    struct rlimit tight = m_saved;
    // Only the soft limit changes; the hard limit copied from m_saved stays, so the destructor may
    // raise it back without privilege.
    tight.rlim_cur = rlim_t(bytes);
    m_set = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_set)
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
}
