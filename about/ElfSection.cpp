/*
 * Finds one named section in an ELF image read through a seekable QIODevice and returns its bytes.
 * Reader decodes integers in the file's byte order and word width, sectionAt pulls the few fields
 * needed from one section header entry, and fits and readAt check each range against the file size
 * before reading. read goes in a fixed order: identification bytes, location of the section header
 * table, the count and name index that entry 0 may carry, the whole table, the name string table,
 * then a scan of the entries comparing names. A failure before a matching non-empty section
 * returns Missing; a failure after it returns Unreadable.
 */
#include "about/ElfSection.h"

#include <QIODevice>
#include <QtEndian>

namespace {

// Upper bounds that no real executable comes near; they keep a hostile header from making us
// allocate or scan gigabytes.
constexpr quint64 MaxSectionTable = 4 * 1024 * 1024;
constexpr quint64 MaxNameTable = 4 * 1024 * 1024;

constexpr quint16 ExtendedIndex = 0xffff; // SHN_XINDEX: the real string table index is elsewhere
constexpr quint32 NoBitsType = 8; // SHT_NOBITS: the section occupies no bytes in the file

// Holds the class and byte order taken from the identification bytes. It does no range checks: the
// caller must keep each offset plus the read width inside data.
class Reader
{
public:
    Reader(bool is64, bool bigEndian) : m_is64(is64), m_bigEndian(bigEndian) { }

    quint16 u16(const QByteArray& data, qsizetype at) const
    {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
        return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32(const QByteArray& data, qsizetype at) const
    {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    quint64 u64(const QByteArray& data, qsizetype at) const
    {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
        return m_bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    }
    // A word that is 32 bits wide in ELF32 and 64 bits wide in ELF64.
    quint64 word(const QByteArray& data, qsizetype at) const { return m_is64 ? u64(data, at) : u32(data, at); }

    bool is64() const { return m_is64; }

private:
    bool m_is64;
    bool m_bigEndian;
};

struct SectionHeader
{
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint32 link = 0;
};

// The offsets follow the ELF section header layout: in ELF64, sh_offset is at 24, sh_size at 32
// and sh_link at 40; in ELF32 they are at 16, 20 and 24. The other fields are not needed.
SectionHeader sectionAt(const Reader& r, const QByteArray& table, qsizetype at)
{
    SectionHeader h;
    h.name = r.u32(table, at);
    h.type = r.u32(table, at + 4);
    if (r.is64()) {
        h.offset = r.u64(table, at + 24);
        h.size = r.u64(table, at + 32);
        h.link = r.u32(table, at + 40);
    } else {
        h.offset = r.u32(table, at + 16);
        h.size = r.u32(table, at + 20);
        h.link = r.u32(table, at + 24);
    }
    return h;
}

// The range is tested as offset <= fileSize - size only after size <= fileSize holds, so the
// subtraction cannot wrap. Adding offset + size instead could overflow: offset 2^64-8 with size 16
// would wrap to 8 and pass.
bool fits(quint64 offset, quint64 size, quint64 fileSize)
{
    return size <= fileSize && offset <= fileSize - size;
}

// Reads exactly size bytes at offset, or gives false.
bool readAt(QIODevice& device, quint64 offset, quint64 size, QByteArray& out)
{
    if (!device.seek(qint64(offset)))
        return false;
    out = device.read(qint64(size));
    // A short read, from a file shorter than its headers claim, counts as failure.
    return quint64(out.size()) == size;
}

} // namespace

ElfSection ElfSection::read(QIODevice& device, QByteArrayView name, qint64 maxSize)
{
    ElfSection result;
    const qint64 deviceSize = device.size();
    // An empty device, or one that reports no size, gives Missing.
    if (deviceSize <= 0)
        return result;
    const quint64 fileSize = quint64(deviceSize);

    QByteArray header;
    // Up to 64 bytes are read, which is the ELF64 header size. Anything shorter than 52 bytes, the
    // ELF32 header size, cannot be a header of either class.
    if (!readAt(device, 0, qMin<quint64>(64, fileSize), header) || header.size() < 52)
        return result;
    if (!header.startsWith("\x7f"
                           "ELF"))
        return result;
    // These are EI_CLASS (1 is 32-bit, 2 is 64-bit) and EI_DATA (1 is little-endian, 2 is
    // big-endian).
    const char elfClass = header[4];
    const char elfData = header[5];
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return result;
    const Reader r(elfClass == 2, elfData == 2);
    if (r.is64() && header.size() < 64)
        return result;

    // These are e_shoff, e_shentsize, e_shnum and e_shstrndx, at their standard offsets for each
    // class.
    const quint64 tableOffset = r.is64() ? r.u64(header, 0x28) : r.u32(header, 0x20);
    const quint16 entrySize = r.u16(header, r.is64() ? 0x3a : 0x2e);
    quint64 count = r.u16(header, r.is64() ? 0x3c : 0x30);
    quint64 nameIndex = r.u16(header, r.is64() ? 0x3e : 0x32);
    const quint16 minEntrySize = r.is64() ? 64 : 40;
    // A table offset of 0 means the file has no section table. An entry smaller than the standard
    // size would make sectionAt read past the end of each entry.
    if (tableOffset == 0 || entrySize < minEntrySize)
        return result;

    // Section 0 holds the real count and string table index when they do not fit the header.
    QByteArray first;
    // Entry 0 is read on its own first, because the real count may be stored in it.
    if (!fits(tableOffset, entrySize, fileSize) || !readAt(device, tableOffset, entrySize, first))
        return result;
    const SectionHeader zero = sectionAt(r, first, 0);
    // This is ELF extended numbering: an e_shnum of 0 moves the count into sh_size of entry 0, and
    // SHN_XINDEX moves the string table index into its sh_link.
    if (count == 0)
        count = zero.size;
    if (nameIndex == ExtendedIndex)
        nameIndex = zero.link;
    // Bounding count by MaxSectionTable / entrySize keeps count * entrySize within 4 MiB, so the
    // product below cannot overflow; with 64-byte entries that allows 65536 sections. An index of
    // count or more would point past the table.
    if (count == 0 || count > MaxSectionTable / entrySize || nameIndex >= count)
        return result;

    QByteArray table;
    const quint64 tableSize = count * entrySize;
    if (!fits(tableOffset, tableSize, fileSize) || !readAt(device, tableOffset, tableSize, table))
        return result;

    const SectionHeader names = sectionAt(r, table, qsizetype(nameIndex * entrySize));
    // A NOBITS string table has no bytes in the file to read.
    if (names.type == NoBitsType || names.size == 0 || names.size > MaxNameTable
        || !fits(names.offset, names.size, fileSize))
        return result;
    QByteArray nameTable;
    if (!readAt(device, names.offset, names.size, nameTable))
        return result;

    // Entry 0 is the null entry and has no name, so the scan starts at 1.
    for (quint64 i = 1; i < count; ++i) {
        const SectionHeader section = sectionAt(r, table, qsizetype(i * entrySize));
        if (section.name >= quint64(nameTable.size()))
            continue;
        // The name must end with its zero byte inside the table.
        const qsizetype start = qsizetype(section.name);
        // Searching for the zero byte from start, and skipping when none exists, keeps the
        // compared name inside the table.
        const qsizetype zeroAt = nameTable.indexOf('\0', start);
        if (zeroAt < 0 || QByteArrayView(nameTable.constData() + start, zeroAt - start) != name)
            continue;
        // The first section with the name decides the result. An empty one ends the search as
        // Missing, without looking at later sections of that name.
        if (section.size == 0)
            return result;
        // The status is set before the checks, so every failure below returns Unreadable.
        result.status = Unreadable;
        if (section.type == NoBitsType || section.size > quint64(maxSize)
            || !fits(section.offset, section.size, fileSize)
            || !readAt(device, section.offset, section.size, result.data)) {
            // readAt may have stored a short read, so it is cleared and never returned.
            result.data.clear();
            return result;
        }
        result.status = Found;
        return result;
    }
    return result;
}
