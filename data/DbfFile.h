#pragma once

#include "data/CodePage.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// One field of a dBASE table as its header describes it.
struct DbfField
{
    QByteArray name; // as stored, ASCII
    char type = 'C'; // 'C', 'N', 'F', 'D', 'L'; others are kept but not interpreted
    int length = 0;
    int decimals = 0;
    int offset = 0; // from the start of the record; byte 0 is the deleted mark
};

// A dBASE III+/IV/5 table file (.DBF without memo): the header, the field descriptors and the
// records as raw bytes. It validates the header against the file size on every (re)read and
// reports a damaged or missing file with an AppError that names it. Writes go straight to the
// file; a new record is written and flushed before the header's record count is raised.
//
// The file is read with pread in large blocks and never mapped, so scanning a big journal does
// not grow the process's resident memory.
class DbfFile
{
public:
    DbfFile() = default;
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Opens the table. With wantWrite a file that cannot be opened for writing is opened
    // read-only (isWritable() tells which). Throws AppError when it is missing or damaged.
    // Opened for writing, bytes after the counted records (an append cut short by a crash) are
    // cut off and the end marker restored, under the write lock.
    void open(const QString& path, bool wantWrite);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Creates an empty table (version 0x03, no memo, language driver 0xC9 for code page 1251)
    // with the given fields; offsets are computed. Refuses to overwrite an existing file.
    static void create(const QString& path, const std::vector<DbfField>& fields);

    const QString& path() const { return m_path; }
    QString displayName() const; // the path as shown in messages
    bool isWritable() const { return m_writable; }
    const std::vector<DbfField>& fields() const { return m_fields; }
    int fieldIndex(const QByteArray& name) const; // case-insensitive, -1 when absent
    int recordLength() const { return m_recordLength; }
    int64_t recordCount() const { return m_recordCount; }
    const CodePage& codePage() const { return *m_codePage; }

    // Looks at the file's size, time and header and re-reads the header when another program
    // changed it since we last looked. Returns true when it did; the caller then drops what it
    // derived from the old contents. Throws AppError when the file is now damaged or its fields
    // differ.
    bool refreshIfChanged();

    // Reads up to count whole records starting at first into buffer (count * recordLength()
    // bytes). Returns how many were read; fewer when the file is shorter than it was. Throws
    // AppError when the system cannot read it.
    int64_t readRecords(int64_t first, int64_t count, char* buffer) const;

    // Writes. Each throws AppError (naming the file) when the file is read-only or the system
    // refuses; the record is checked by the caller before. sync() makes them durable.
    // Record, end marker, flush, then count; when any step fails the file is put back as it was.
    void appendRecord(const char* record);
    void writeRecord(int64_t index, const char* record); // in place
    void truncateRecords(int64_t count); // drops records appended after count
    void sync();
    // Cuts off whatever follows the counted records and puts the end marker after them; true
    // when the file needed it. Call under the write lock, with the count just read.
    bool trimUncounted();

    // An exclusive lock on the file between two programs (or two connections) that write it: taken
    // around every write statement, so one program's appends never land on the other's. Waits a few
    // seconds for the other writer and then throws AppError. Closing the file releases it.
    void lockForWrite();
    void unlock();

private:
    struct Snapshot
    {
        int64_t size = -1;
        int64_t mtimeNs = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
    };
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void damaged(const QString& why) const;
    void openDescriptor(bool wantWrite);
    void readHeader(bool firstTime);
    void repairEnd();
    void writeHeaderCountAndDate(int64_t count);
    void pwriteAll(const char* data, size_t size, int64_t offset);
    void rememberState();
    bool stateChanged() const;

    QString m_path;
    int m_fd = -1;
    bool m_writable = false;
    bool m_dirty = false;
    bool m_locked = false;
    std::vector<DbfField> m_fields;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int64_t m_recordCount = 0;
    const CodePage* m_codePage = &CodePage::get(1251);
    Snapshot m_state;
};
