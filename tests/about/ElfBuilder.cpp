/*
 * Writes a minimal ELF image: the header, each section's bytes one after another, a section name
 * table, zero padding to a multiple of 8, and then the section header table. That table holds an
 * empty entry 0, one entry per added section in order, and a last entry for the name table. Writer
 * stores multi-byte fields in the chosen byte order into the already sized buffer. build() also
 * fills tableOffset and entrySize, so tests can patch entries at known offsets.
 */
#include "ElfBuilder.h"

#include <QtEndian>

namespace {

// Writes into bytes that already exist and never grows the buffer, so each field must lie inside
// it.
class Writer
{
public:
    Writer(QByteArray& out, bool bigEndian) : m_out(out), m_bigEndian(bigEndian) { }

    void put(qsizetype at, quint64 value, int width)
    {
        for (int i = 0; i < width; ++i) {
            // For value 0x0102 with width 2, little-endian writes 0x02 and then 0x01; big-endian
            // writes 0x01 and then 0x02.
            const int shift = m_bigEndian ? 8 * (width - 1 - i) : 8 * i;
            m_out[at + i] = char((value >> shift) & 0xff);
        }
    }

private:
    QByteArray& m_out;
    bool m_bigEndian;
};

} // namespace

QByteArray ElfBuilder::build()
{
    // Offsets and sizes take a word of 8 or 4 bytes; the header is 64 or 52 bytes and a table
    // entry is 64 or 40 bytes.
    const int word = is64 ? 8 : 4;
    const qsizetype headerSize = is64 ? 64 : 52;
    entrySize = is64 ? 64 : 40;

    QByteArray out(headerSize, '\0');
    QList<QPair<qsizetype, qsizetype>> placed; // offset, size
    // The name table starts with a zero byte, so name offset 0 is the empty name that entry 0
    // keeps.
    QByteArray names("\0", 1);
    QList<qsizetype> nameOffsets;
    for (const auto& [name, data] : sections) {
        placed.append({out.size(), data.size()});
        out.append(data);
        // Each name's offset in the table; with sections .text and .data they are 1 and 7.
        nameOffsets.append(names.size());
        names.append(name);
        names.append('\0');
    }
    nameOffsets.append(names.size());
    names.append(".shstrtab");
    names.append('\0');
    placed.append({out.size(), names.size()});
    out.append(names);
    // Pads to a multiple of 8, so the table starts aligned.
    while (out.size() % 8)
        out.append('\0');

    tableOffset = out.size();
    // The added sections plus the empty entry 0 and the name table entry.
    const qsizetype count = sections.size() + 2;
    out.append(QByteArray(count * entrySize, '\0'));

    Writer w(out, bigEndian);
    out[0] = '\x7f';
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    // Class 1 or 2 for 32 or 64 bits, data encoding 1 or 2 for little or big endian, and header
    // version 1.
    out[4] = char(is64 ? 2 : 1);
    out[5] = char(bigEndian ? 2 : 1);
    out[6] = 1;
    w.put(16, 2, 2); // executable
    // Machine 62 (x86-64) or 3 (i386), then ELF version 1.
    w.put(18, is64 ? 62 : 3, 2);
    w.put(20, 1, 4);
    // The section table offset, followed by the header size, the entry size, the entry count and
    // the index of the name table.
    w.put(is64 ? 0x28 : 0x20, quint64(tableOffset), word);
    w.put(is64 ? 0x34 : 0x28, quint64(headerSize), 2);
    w.put(is64 ? 0x3a : 0x2e, quint64(entrySize), 2);
    // With extended numbering the header holds a count of 0 and an index of 0xffff; the real count
    // goes into entry 0's size field and the index into its link field, which sits at offset 40 or
    // 24.
    w.put(is64 ? 0x3c : 0x30, extendedNumbering ? 0 : quint64(count), 2);
    w.put(is64 ? 0x3e : 0x32, extendedNumbering ? 0xffff : quint64(count - 1), 2);
    if (extendedNumbering) {
        w.put(tableOffset + sizeField(), quint64(count), word);
        w.put(tableOffset + (is64 ? 40 : 24), quint64(count - 1), 4);
    }

    for (qsizetype i = 0; i < placed.size(); ++i) {
        // Entry i + 1, because entry 0 stays all zeros.
        const qsizetype at = tableOffset + (i + 1) * entrySize;
        const bool isNames = i == placed.size() - 1;
        w.put(at, quint64(nameOffsets[i]), 4);
        w.put(at + 4, isNames ? 3 : 1, 4); // string table or program data
        w.put(at + offsetField(), quint64(placed[i].first), word);
        w.put(at + sizeField(), quint64(placed[i].second), word);
    }
    return out;
}
