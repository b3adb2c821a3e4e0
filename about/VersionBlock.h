#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

// The version block that the build places in the executable: a flat table of key paths
// ("\StringFileInfo\041904E3\FileVersion") and their values. All numbers little-endian:
//
//   header  "VBLK", u16 format (1), u16 entry count, u32 block length (header included)
//   entry   u16 path length, u32 value length, path bytes, value bytes
//
// String values are UTF-8 and end with a zero byte; the translation value is one or more pairs
// of u16 (language identifier, code page). cmake/VersionBlock.cmake writes the same layout.
class VersionBlock
{
public:
    static constexpr int HeaderSize = 12;
    static constexpr quint16 FormatVersion = 1;

    // Checks every length against the data; nullopt when the block is damaged.
    static std::optional<VersionBlock> parse(const QByteArray& data);

    // Lays out a block from path and value pairs, in their order.
    static QByteArray build(const QList<QPair<QByteArray, QByteArray>>& entries);

    // The value stored under the path, compared without regard to ASCII letter case as the
    // platform's version query does; the view points into this block's own bytes.
    std::optional<QByteArrayView> find(QByteArrayView path) const;

    int count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        qsizetype pathOffset;
        qsizetype pathLength;
        qsizetype valueOffset;
        qsizetype valueLength;
    };

    QByteArray m_data;
    QList<Entry> m_entries;
};
