/*
 * Parses a version block into offsets within its own copy of the bytes, lays a block out from
 * pairs, and looks values up by path. parse validates the whole layout first so that find can
 * slice m_data without checks, and build writes the same layout that parse accepts.
 */
#include "about/VersionBlock.h"

#include <QtEndian>

namespace {

// These four bytes have no terminator, so they are always used with an explicit size of 4.
const char Magic[4] = {'V', 'B', 'L', 'K'};

void appendU16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Only the letters a–z are folded. Bytes of 0x80 and above, such as UTF-8 letters, must match
// exactly.
bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<VersionBlock> VersionBlock::parse(const QByteArray& data)
{
    // The 12 header bytes are the 4 magic bytes, the u16 format, the u16 count and the u32 length.
    if (data.size() < HeaderSize || !data.startsWith(QByteArrayView(Magic, 4)))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if (qFromLittleEndian<quint16>(bytes + 4) != FormatVersion)
        return std::nullopt;
    const quint16 count = qFromLittleEndian<quint16>(bytes + 6);
    const quint32 length = qFromLittleEndian<quint32>(bytes + 8);
    // The section may carry padding after the block, never less than the block.
    if (length < quint32(HeaderSize) || quint64(length) > quint64(data.size()))
        return std::nullopt;

    VersionBlock block;
    // Entry offsets are taken within the first length bytes, so they index m_data at the same
    // positions as data.
    block.m_data = data.left(qsizetype(length));
    const qsizetype end = qsizetype(length);
    qsizetype pos = HeaderSize;
    for (quint16 i = 0; i < count; ++i) {
        // 6 is the u16 path length plus the u32 value length.
        if (end - pos < 6)
            return std::nullopt;
        const quint16 pathLength = qFromLittleEndian<quint16>(bytes + pos);
        const quint32 valueLength = qFromLittleEndian<quint32>(bytes + pos + 2);
        pos += 6;
        // Each length is compared with the bytes left (end - pos), so no addition can overflow and
        // run past the block.
        if (qsizetype(pathLength) > end - pos)
            return std::nullopt;
        const qsizetype pathOffset = pos;
        pos += pathLength;
        if (quint64(valueLength) > quint64(end - pos))
            return std::nullopt;
        // Offsets are stored rather than pointers, so the entries stay valid when the block is
        // copied or moved into the optional.
        block.m_entries.append({pathOffset, pathLength, pos, qsizetype(valueLength)});
        pos += qsizetype(valueLength);
    }
    // The entries must fill the block exactly. For example, one entry with a 3-byte path and a
    // 5-byte value needs a length of 12 + 6 + 3 + 5 = 26.
    if (pos != end)
        return std::nullopt;
    return block;
}

QByteArray VersionBlock::build(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    QByteArray body;
    for (const auto& [path, value] : entries) {
        appendU16(body, quint16(path.size()));
        appendU32(body, quint32(value.size()));
        body.append(path);
        body.append(value);
    }
    QByteArray out(Magic, 4);
    appendU16(out, FormatVersion);
    appendU16(out, quint16(entries.size()));
    // The stored length includes the 12 header bytes, as parse expects.
    appendU32(out, quint32(HeaderSize + body.size()));
    out.append(body);
    return out;
}

std::optional<QByteArrayView> VersionBlock::find(QByteArrayView path) const
{
    // The scan is linear, and when several paths match without regard to case, the first one wins.
    for (const Entry& entry : m_entries) {
        const QByteArrayView stored(m_data.constData() + entry.pathOffset, entry.pathLength);
        if (equalsIgnoringAsciiCase(stored, path))
            return QByteArrayView(m_data.constData() + entry.valueOffset, entry.valueLength);
    }
    return std::nullopt;
}
