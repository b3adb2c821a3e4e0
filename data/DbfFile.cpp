/*
 * Opens, checks and changes dBASE III-style table files through a POSIX descriptor, and reports
 * every failure as an AppError with a Russian message. open runs openDescriptor, readHeader,
 * rememberState and, for writable files, repairEnd. readHeader fills the field list, the lengths,
 * the record count and the code page that readers and writers rely on. refreshIfChanged compares
 * the path's inode and the descriptor's size, mtime and header count with the saved snapshot, then
 * reopens or rereads. Writes keep an order: the record and end marker go first, are synced, and
 * only then does the header count them; a whole-file lock from lockForWrite guards them, and
 * m_dirty marks data still to flush.
 */
#include "data/DbfFile.h"

#include "app/AppError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written one byte past the last counted record; repairEnd and trimUncounted treat a file as well
// formed only when this byte is its last.
constexpr unsigned char kEndMarker = 0x1A;
// A descriptor slot starting with this byte ends the field list in the header.
constexpr unsigned char kFieldTerminator = 0x0D;

// Little-endian read, low byte first: bytes 10 27 00 00 (hex) give 10000. Used for the record
// count at header offset 4.
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Little-endian read, used for the header length at offset 8 and the record length at offset 10.
uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Header date bytes: year minus 1900, month, day. The year is clamped to 0..255, so 2030 stores
// 130 and every year past 2155 stores 255.
void putDate(unsigned char* p)
{
    const QDate today = QDate::currentDate();
    p[0] = static_cast<unsigned char>(qBound(0, today.year() - 1900, 255));
    p[1] = static_cast<unsigned char>(today.month());
    p[2] = static_cast<unsigned char>(today.day());
}

// Low byte first, the same order that le32 reads back.
void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Header byte 0 must be one of these values, or readHeader reports that the file is not a dBASE
// table.
bool knownVersion(unsigned char v)
{
    switch (v) {
    case 0x03: // dBASE III+ .. 5, no memo
    case 0x05: // dBASE 5
    case 0x30: // FoxPro family
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83: // with memo (memo fields read as null)
    case 0x8B:
    case 0x8E:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The file beside `path` whose name equals `name` without regard to case, or an empty string.
QString findBeside(const QString& path, const QString& name)
{
    // The exact name is tried first. Then the directory's files, hidden ones included, are scanned
    // ignoring case, so "T.CPG" is found for "t.cpg". The first match in entryList order wins.
    const QFileInfo info(path);
    const QDir dir = info.dir();
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return {};
}

} // namespace

DbfFile::~DbfFile()
{
    // close flushes pending writes before the descriptor goes.
    close();
}

QString DbfFile::displayName() const
{
    return QDir::toNativeSeparators(m_path);
}

void DbfFile::fail(const QString& what) const
{
    // fail never returns. Callers rely on this when the code after a fail call assumes that the
    // check passed.
    throw AppError(what);
}

void DbfFile::damaged(const QString& why) const
{
    fail(QStringLiteral("Файл данных %1 повреждён: %2.").arg(displayName(), why));
}

// Any failure after the descriptor is opened closes it again before rethrowing, so a failed open
// leaves m_fd at -1. firstTime true skips the comparison with an earlier field layout.
void DbfFile::open(const QString& path, bool wantWrite)
{
    close();
    m_path = path;
    try {
        openDescriptor(wantWrite);
        readHeader(true);
        rememberState();
        if (m_writable)
            repairEnd();
    } catch (...) {
        close();
        throw;
    }
}

void DbfFile::repairEnd()
{
    // Where the counted records end. A 97-byte header and 10 records of 50 bytes give 597, so a
    // sound file is 598 bytes long and holds 0x1A at offset 597.
    const int64_t end = m_headerLength + m_recordCount * m_recordLength;
    struct stat st;
    char last = 0;
    // The common case costs no lock: the file already has the exact length and ends with the
    // marker.
    if (::fstat(m_fd, &st) == 0 && st.st_size == end + 1 && ::pread(m_fd, &last, 1, end) == 1
        && last == char(kEndMarker))
        return;
    // Under the write lock and with the count read again: another program's append in progress
    // is not taken for a torn one. A busy file is repaired by the next write statement instead.
    try {
        lockForWrite();
    } catch (const AppError&) {
        // A busy file stays as it is, and the open still succeeds.
        return;
    }
    try {
        readHeader(false);
        trimUncounted();
    } catch (const AppError&) {
        // The counted records read as before; the next write statement tries again.
    }
    // The lock is released whether or not trimming worked. The new size is then recorded so that
    // refreshIfChanged does not take this object's own trim for another program's change.
    unlock();
    rememberState();
}

void DbfFile::close()
{
    if (m_fd >= 0) {
        // Closing the descriptor also drops any lock held through it, which is why m_locked is
        // reset. Only sync() reports a failed flush.
        if (m_dirty)
            ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_dirty = false;
    m_writable = false;
    m_locked = false;
}

void DbfFile::openDescriptor(bool wantWrite)
{
    const QByteArray native = QFile::encodeName(m_path);
    int fd = -1;
    bool writable = false;
    if (wantWrite) {
        // Permission-like errors and ENOENT fall through to the read-only attempt below, which
        // then gives the message that fits. Any other error fails at once.
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        writable = fd >= 0;
        if (fd < 0 && errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY && errno != ENOENT)
            fail(QStringLiteral("Не удалось открыть файл данных %1: %2.").arg(displayName(), systemError(errno)));
    }
    // After a read-only open m_writable stays false, and every write call refuses.
    if (fd < 0)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            fail(QStringLiteral("Не найден файл данных %1.").arg(displayName()));
        fail(QStringLiteral("Не удалось открыть файл данных %1: %2.").arg(displayName(), systemError(errno)));
    }
    struct stat st;
    // Directories, devices and other non-regular files are refused, and the descriptor is closed
    // first.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("%1 не является файлом данных.").arg(displayName()));
    }
    m_fd = fd;
    m_writable = writable;
}

void DbfFile::readHeader(bool firstTime)
{
    // Parses and checks the header against the file's current size. Members are assigned only
    // after all checks pass, so a throw leaves the earlier layout in place.
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        fail(QStringLiteral("Не удалось прочитать файл данных %1: %2.").arg(displayName(), systemError(errno)));
    const int64_t size = st.st_size;
    // 32 bytes is the fixed part of the header.
    if (size < 32)
        damaged(QStringLiteral("файл короче заголовка таблицы dBASE"));

    unsigned char head[32];
    if (::pread(m_fd, head, sizeof head, 0) != ssize_t(sizeof head))
        damaged(QStringLiteral("не удалось прочитать заголовок"));
    if (head[0] == 0x04 || head[0] == 0x8C) {
        // Level 7 tables describe their fields in 48-byte entries after a longer header.
        fail(QStringLiteral("Версия таблицы в файле данных %1 не поддерживается: dBASE 7 (байт версии 0x%2). "
                            "Программа работает с таблицами dBASE III, IV и 5.")
                 .arg(displayName())
                 .arg(head[0], 2, 16, QLatin1Char('0')));
    }
    if (!knownVersion(head[0]))
        damaged(QStringLiteral("это не таблица dBASE (байт версии 0x%1)").arg(head[0], 2, 16, QLatin1Char('0')));
    const int headerLength = le16(head + 8);
    const int recordLength = le16(head + 10);
    const int64_t recordCount = le32(head + 4);
    // The smallest valid header is 65 bytes: the 32-byte fixed part, one 32-byte field descriptor
    // and the terminator byte.
    if (headerLength < 32 + 32 + 1 || headerLength > size)
        damaged(QStringLiteral("неверная длина заголовка (%1 байт)").arg(headerLength));

    QByteArray header(headerLength, Qt::Uninitialized);
    if (::pread(m_fd, header.data(), size_t(headerLength), 0) != ssize_t(headerLength))
        damaged(QStringLiteral("не удалось прочитать заголовок"));
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());

    std::vector<DbfField> fields;
    // Byte 0 of each record is the deletion flag, so the first field starts at 1. Fields of 10 and
    // 5 bytes get offsets 1 and 11 and a record length of 16.
    int offset = 1;
    bool terminated = false;
    for (int pos = 32; pos < headerLength; pos += 32) {
        if (h[pos] == kFieldTerminator) {
            terminated = true;
            break;
        }
        // A slot cut off by the header's end leaves terminated false, so it is reported as a
        // missing terminator.
        if (pos + 32 > headerLength)
            break;
        DbfField f;
        int nameLength = 0;
        // A name takes up to 11 bytes, padded with NULs. After trimming, only printable ASCII
        // without spaces is accepted.
        while (nameLength < 11 && h[pos + nameLength] != 0)
            ++nameLength;
        f.name = QByteArray(reinterpret_cast<const char*>(h + pos), nameLength).trimmed();
        bool nameOk = !f.name.isEmpty();
        for (char c : f.name)
            nameOk = nameOk && c > 0x20 && c < 0x7F;
        if (!nameOk)
            damaged(QStringLiteral("неверное имя поля №%1").arg(fields.size() + 1));
        f.type = char(h[pos + 11]);
        f.length = h[pos + 16];
        f.decimals = h[pos + 17];
        if (f.length == 0)
            damaged(QStringLiteral("поле %1 нулевой длины").arg(QString::fromLatin1(f.name)));
        f.offset = offset;
        offset += f.length;
        // Names are compared ignoring case, as fieldIndex does, so a lookup by name is never
        // ambiguous.
        for (const DbfField& other : fields) {
            if (qstricmp(other.name.constData(), f.name.constData()) == 0)
                damaged(QStringLiteral("поле %1 описано дважды").arg(QString::fromLatin1(f.name)));
        }
        fields.push_back(f);
    }
    if (!terminated)
        damaged(QStringLiteral("нет признака конца описания полей"));
    if (fields.empty())
        damaged(QStringLiteral("в таблице нет полей"));
    if (offset != recordLength)
        damaged(QStringLiteral("длина записи в заголовке (%1) не совпадает с описанием полей (%2)")
                    .arg(recordLength)
                    .arg(offset));
    // recordLength is at least 2 here, since there is at least one field of length 1 or more. A
    // 1098-byte file with a 97-byte header and 50-byte records fits 20. Fewer counted records than
    // fit is allowed, because trimUncounted handles that tail.
    const int64_t fits = (size - headerLength) / recordLength;
    if (recordCount > fits)
        damaged(QStringLiteral("в заголовке указано записей: %1, а в файле их помещается %2 (файл обрезан?)")
                    .arg(recordCount)
                    .arg(fits));

    if (!firstTime) {
        // On a reread the header length and each field's name, type, length and decimals must stay
        // the same. Any change throws and asks the user to reopen the file.
        bool same = fields.size() == m_fields.size() && headerLength == m_headerLength;
        for (size_t i = 0; same && i < fields.size(); ++i) {
            same = fields[i].name == m_fields[i].name && fields[i].type == m_fields[i].type
                   && fields[i].length == m_fields[i].length && fields[i].decimals == m_fields[i].decimals;
        }
        if (!same)
            fail(QStringLiteral("Другая программа изменила состав полей файла данных %1; откройте его заново.")
                     .arg(displayName()));
    }

    m_fields = std::move(fields);
    m_headerLength = headerLength;
    m_recordLength = recordLength;
    m_recordCount = recordCount;

    // The language-driver byte 29 is tried first. When it gives 0, the first 64 bytes of a
    // same-named .cpg file beside the table are used. If that still gives 0, code page 1251 is
    // used.
    int cp = CodePage::fromLanguageDriver(h[29]);
    if (cp == 0) {
        const QString cpg = findBeside(m_path, QFileInfo(m_path).completeBaseName() + QStringLiteral(".cpg"));
        if (!cpg.isEmpty()) {
            QFile f(cpg);
            if (f.open(QIODevice::ReadOnly))
                cp = CodePage::fromCpgText(f.read(64));
        }
    }
    m_codePage = &CodePage::get(cp == 0 ? 1251 : cp);
}

// Lookup ignores case; -1 means there is no such field.
int DbfFile::fieldIndex(const QByteArray& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (qstricmp(m_fields[i].name.constData(), name.constData()) == 0)
            return int(i);
    }
    return -1;
}

void DbfFile::rememberState()
{
    struct stat st;
    // If fstat fails, the previous snapshot stays.
    if (::fstat(m_fd, &st) != 0)
        return;
    m_state.size = st.st_size;
    m_state.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_state.inode = st.st_ino;
    m_state.device = st.st_dev;
}

// Only size and mtime are compared; an fstat failure counts as a change.
bool DbfFile::stateChanged() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return true;
    return st.st_size != m_state.size
           || int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != m_state.mtimeNs;
}

// Returns true when the header was reread or the file reopened. The path is checked with stat, not
// fstat, so a file renamed over the old one shows as a new inode.
bool DbfFile::refreshIfChanged()
{
    if (m_fd < 0)
        return false;
    struct stat onDisk;
    const QByteArray native = QFile::encodeName(m_path);
    if (::stat(native.constData(), &onDisk) != 0)
        fail(QStringLiteral("Файл данных %1 больше недоступен: %2.").arg(displayName(), systemError(errno)));
    if (onDisk.st_ino != m_state.inode || onDisk.st_dev != m_state.device) {
        // Replaced by another file of the same name: read that one from now on, under the
        // write lock again when it was held on the old one.
        const bool wantWrite = m_writable;
        const bool wasLocked = m_locked;
        if (m_dirty)
            ::fdatasync(m_fd);
        ::close(m_fd);
        m_fd = -1;
        m_dirty = false;
        m_locked = false;
        openDescriptor(wantWrite);
        if (wasLocked)
            lockForWrite();
        // With firstTime false, a replacement with other fields throws instead of being read with
        // the old layout.
        readHeader(false);
        rememberState();
        return true;
    }
    // Another writer's append shows in the header's count even when the file's time has not
    // moved on (the clock the file system stamps with is coarse).
    unsigned char count[4];
    const bool countSame =
        ::pread(m_fd, count, sizeof count, 4) == ssize_t(sizeof count) && int64_t(le32(count)) == m_recordCount;
    if (!stateChanged() && countSame)
        return false;
    readHeader(false);
    rememberState();
    return true;
}

// Reads count records from index first into buffer, which needs count × recordLength bytes. Short
// reads loop and EINTR is retried. At end of file only whole records are counted: 130 bytes of
// 50-byte records returns 2.
int64_t DbfFile::readRecords(int64_t first, int64_t count, char* buffer) const
{
    if (m_fd < 0 || count <= 0)
        return 0;
    const size_t want = size_t(count) * size_t(m_recordLength);
    size_t done = 0;
    const int64_t offset = m_headerLength + first * m_recordLength;
    while (done < want) {
        const ssize_t n = ::pread(m_fd, buffer + done, want - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(QStringLiteral("Не удалось прочитать файл данных %1: %2.").arg(displayName(), systemError(errno)));
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done / size_t(m_recordLength));
}

// Loops until every byte is written and retries EINTR. A zero-byte write counts as failure, so the
// loop cannot spin forever.
void DbfFile::pwriteAll(const char* data, size_t size, int64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("Не удалось записать в файл данных %1: %2.").arg(displayName(), systemError(errno)));
        done += size_t(n);
    }
}

// Header bytes 1..7 are the three date bytes and then the 32-bit count, written in one pwrite.
void DbfFile::writeHeaderCountAndDate(int64_t count)
{
    unsigned char bytes[7];
    putDate(bytes);
    putLe32(bytes + 3, uint32_t(count));
    pwriteAll(reinterpret_cast<const char*>(bytes), sizeof bytes, 1);
}

void DbfFile::appendRecord(const char* record)
{
    if (!m_writable)
        fail(QStringLiteral("Файл данных %1 открыт только для чтения: запись невозможна.").arg(displayName()));
    // The header keeps the count in 32 bits.
    if (m_recordCount >= int64_t(UINT32_MAX))
        fail(QStringLiteral("В файле данных %1 нет места для новых записей.").arg(displayName()));
    const int64_t at = m_headerLength + m_recordCount * m_recordLength;
    // What the append overwrites (the end marker, as a rule), so that a failed append can put
    // the file back exactly as it was: a reader that reads to the end marker must not find a
    // half-written record there.
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        fail(QStringLiteral("Не удалось записать в файл данных %1: %2.").arg(displayName(), systemError(errno)));
    const int64_t oldSize = st.st_size;
    // Keeps up to recordLength+1 bytes at the append position, exactly the span the record and
    // marker overwrite. It is empty when the file ends at or before that position.
    std::vector<char> overwritten(size_t(std::clamp<int64_t>(oldSize - at, 0, m_recordLength + 1)));
    if (!overwritten.empty()
        && ::pread(m_fd, overwritten.data(), overwritten.size(), at) != ssize_t(overwritten.size()))
        fail(QStringLiteral("Не удалось прочитать файл данных %1: %2.").arg(displayName(), systemError(errno)));
    // Record and marker go out in one write.
    std::vector<char> bytes(record, record + m_recordLength);
    bytes.push_back(char(kEndMarker));
    try {
        pwriteAll(bytes.data(), bytes.size(), at);
        // The record must be on disk before the header counts it: a crash in between leaves
        // the table as it was, never a counted record of garbage (the next open for writing
        // takes the uncounted bytes away, see trimUncounted).
        if (::fdatasync(m_fd) != 0)
            fail(QStringLiteral("Не удалось записать в файл данных %1: %2.").arg(displayName(), systemError(errno)));
        writeHeaderCountAndDate(m_recordCount + 1);
    } catch (const AppError&) {
        // Shortening the file and rewriting bytes it already holds need no new room on the disk.
        if (::ftruncate(m_fd, oldSize) == 0 && !overwritten.empty()
            && ::pwrite(m_fd, overwritten.data(), overwritten.size(), at) != ssize_t(overwritten.size())) {
            // Nothing more can be done here; the append's own error is the one reported.
        }
        ::fdatasync(m_fd);
        rememberState();
        throw;
    }
    // The count in memory grows only after the header on disk holds it.
    ++m_recordCount;
    m_dirty = true;
    rememberState();
}

// Returns true only when it changed the file; closed or read-only files are left alone.
bool DbfFile::trimUncounted()
{
    if (m_fd < 0 || !m_writable)
        return false;
    const int64_t end = m_headerLength + m_recordCount * m_recordLength;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return false;
    char last = 0;
    if (st.st_size == end + 1 && ::pread(m_fd, &last, 1, end) == 1 && last == char(kEndMarker))
        return false;
    // A program killed inside an append left bytes after the counted records, or the end marker
    // is missing: readers that read to the marker would list them as a row.
    // The marker first: over the first uncounted byte it needs no new room on the disk.
    const char marker = char(kEndMarker);
    // readHeader has already checked that the file holds all counted records, so end lies inside
    // the file.
    pwriteAll(&marker, 1, end);
    if (::ftruncate(m_fd, end + 1) != 0)
        fail(QStringLiteral("Не удалось записать в файл данных %1: %2.").arg(displayName(), systemError(errno)));
    m_dirty = true;
    rememberState();
    return true;
}

// Overwrites record index in place. The count is written back unchanged, so only the header date
// moves.
void DbfFile::writeRecord(int64_t index, const char* record)
{
    if (!m_writable)
        fail(QStringLiteral("Файл данных %1 открыт только для чтения: запись невозможна.").arg(displayName()));
    pwriteAll(record, size_t(m_recordLength), m_headerLength + index * m_recordLength);
    writeHeaderCountAndDate(m_recordCount);
    m_dirty = true;
    rememberState();
}

// Shrinks to count records: first the header count, then the marker after the last kept record,
// then truncation. It does nothing on a read-only file or when count is not below the current
// count.
void DbfFile::truncateRecords(int64_t count)
{
    if (!m_writable || count >= m_recordCount)
        return;
    writeHeaderCountAndDate(count);
    const char marker = char(kEndMarker);
    const int64_t end = m_headerLength + count * m_recordLength;
    pwriteAll(&marker, 1, end);
    if (::ftruncate(m_fd, end + 1) != 0)
        fail(QStringLiteral("Не удалось записать в файл данных %1: %2.").arg(displayName(), systemError(errno)));
    m_recordCount = count;
    m_dirty = true;
    rememberState();
}

// Retries a non-blocking lock 1000 times, 5 ms apart, which is about five seconds before reporting
// the file busy. It returns at once when the file is closed, read-only or already locked.
void DbfFile::lockForWrite()
{
    if (m_fd < 0 || !m_writable || m_locked)
        return;
    // Open-file-description locks: they belong to this descriptor, so two connections of one
    // process exclude each other as two programs do, and the kernel drops them when the process dies.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file
    constexpr int kTries = 1000; // 5 ms apart: the other writer holds it for one statement only
    for (int i = 0; i < kTries; ++i) {
        if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0) {
            m_locked = true;
            return;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP)
                return; // the file system has no locks: write as a single program would
            fail(QStringLiteral("Не удалось заблокировать файл данных %1: %2.").arg(displayName(), systemError(errno)));
        }
        const struct timespec pause = {0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    fail(QStringLiteral("Файл данных %1 занят другой программой: запись не выполнена. Повторите позже.")
             .arg(displayName()));
}

void DbfFile::unlock()
{
    if (!m_locked || m_fd < 0)
        return;
    // l_start and l_len are zero, so the whole file is released, matching the range lockForWrite
    // took.
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(m_fd, F_OFD_SETLK, &lock);
    m_locked = false;
}

// Flushes only when writes are pending. A failure throws and leaves m_dirty set, so a later sync
// tries again.
void DbfFile::sync()
{
    if (m_fd < 0 || !m_dirty)
        return;
    if (::fdatasync(m_fd) != 0)
        fail(QStringLiteral("Не удалось записать в файл данных %1: %2.").arg(displayName(), systemError(errno)));
    m_dirty = false;
}

void DbfFile::create(const QString& path, const std::vector<DbfField>& fields)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (fields.empty() || fields.size() > 255)
        throw AppError(QStringLiteral("Неверное описание полей таблицы %1.").arg(shown));
    // The header is built in memory with count zero. Three fields give a header length of 32 + 96
    // + 1 = 129.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    int recordLength = 1;
    QByteArray bytes(headerLength, '\0');
    auto* h = reinterpret_cast<unsigned char*>(bytes.data());
    h[0] = 0x03;
    putDate(h + 1);
    h[8] = static_cast<unsigned char>(headerLength & 0xFF);
    h[9] = static_cast<unsigned char>(headerLength >> 8);
    h[29] = 0xC9; // code page 1251
    for (size_t i = 0; i < fields.size(); ++i) {
        const DbfField& f = fields[i];
        // Length must be 1..254. Decimals are allowed only on N and F fields, and at most length
        // minus 2, so an 8-byte field takes up to 6. A D field must be 8 bytes and an L field 1
        // byte.
        const bool sizeOk = f.length >= 1 && f.length <= 254 && f.decimals >= 0
                            && (f.decimals == 0 || ((f.type == 'N' || f.type == 'F') && f.decimals <= f.length - 2))
                            && (f.type != 'D' || f.length == 8) && (f.type != 'L' || f.length == 1);
        if (f.name.isEmpty() || f.name.size() > 10 || !sizeOk)
            throw AppError(
                QStringLiteral("Неверное описание поля %1 таблицы %2.").arg(QString::fromLatin1(f.name), shown));
        unsigned char* d = h + 32 + 32 * i;
        // Names are upper-cased into an 11-byte slot whose remaining bytes stay zero; the
        // 10-character limit keeps a NUL after each name.
        std::memcpy(d, f.name.toUpper().constData(), size_t(f.name.size()));
        d[11] = static_cast<unsigned char>(f.type);
        // Bytes 12..15 of the descriptor hold the field's offset in the record.
        putLe32(d + 12, uint32_t(recordLength));
        d[16] = static_cast<unsigned char>(f.length);
        d[17] = static_cast<unsigned char>(f.decimals);
        recordLength += f.length;
    }
    // The record length must fit the header's 16-bit field.
    if (recordLength > 65535)
        throw AppError(QStringLiteral("Слишком длинная запись таблицы %1.").arg(shown));
    h[10] = static_cast<unsigned char>(recordLength & 0xFF);
    h[11] = static_cast<unsigned char>(recordLength >> 8);
    h[headerLength - 1] = kFieldTerminator;
    // An empty table ends with the marker right after the header, the form that repairEnd and
    // trimUncounted expect.
    bytes.append(char(kEndMarker));

    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes an existing file an error instead of a file to overwrite.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            throw AppError(QStringLiteral("Файл %1 уже существует; он не перезаписан.").arg(shown));
        throw AppError(QStringLiteral("Не удалось создать файл %1: %2.").arg(shown, systemError(errno)));
    }
    const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    // errno is saved before fsync and close can change it. A short write without an error is
    // reported as ENOSPC.
    const int err = errno;
    const bool ok = n == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(native.constData());
        throw AppError(QStringLiteral("Не удалось создать файл %1: %2.").arg(shown, systemError(n < 0 ? err : ENOSPC)));
    }
}
