#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

// A file system of its own that a test can fill: a tmpfs of the given size (and, when given, of
// that many inodes) mounted over a temporary folder. Mounting needs root (the tests run as root in CI); isMounted()
// tells whether it worked, and a test falls back to FileSizeLimit otherwise. Unmounted when it goes.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kilobytes, int inodes = 0);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free block with a file of its own, so that the next write that needs a new
    // block fails with ENOSPC. Returns the bytes taken.
    qint64 fillBlocks();
    // Takes every free inode with empty files, so that no new file can be made.
    int fillInodes();
    // Gives the blocks back (the filler file goes).
    void freeBlocks();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// A file size limit (RLIMIT_FSIZE) for as long as it lives, with SIGXFSZ ignored: a write past
// it fails with EFBIG, as a write on a full disk fails with ENOSPC.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    struct rlimit m_saved = {};
    bool m_set = false;
};
