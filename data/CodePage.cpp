/*
 * Reads and writes single-byte text through lookup tables built once per code page: byte to UTF-16
 * unit, byte to its ready-made UTF-8 bytes, and the upper half sorted by code point for the way
 * back. Decoding indexes the tables byte by byte. Encoding first splits UTF-8 into code points and
 * then finds each one by binary search. get hands out one of two lazily built statics, and
 * fromLanguageDriver and fromCpgText turn file metadata into the numbers get accepts.
 */
#include "data/CodePage.h"

#include <algorithm>

namespace {

// Upper halves (bytes 0x80..0xFF). 0x98 is unassigned in 1251; it maps to U+0098 so that any
// byte reads back unchanged.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The upper half for 866, indexed like kCp1251 by the byte minus 0x80.
const char16_t kCp866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Decodes one code point from UTF-8; returns the bytes used, 0 for an invalid sequence.
std::size_t decodeUtf8(const unsigned char* p, std::size_t n, char32_t& c)
{
    // Callers pass n of at least 1, so p[0] is always readable; an ASCII byte is its own code
    // point.
    if (p[0] < 0x80) {
        c = p[0];
        return 1;
    }
    std::size_t len;
    // The lead byte's high bits give the sequence length and the mask keeps its payload bits; for
    // example 0xD0 matches 110xxxxx, so len is 2 and c starts as 0x10.
    if ((p[0] & 0xE0) == 0xC0) {
        len = 2;
        c = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        len = 3;
        c = p[0] & 0x0F;
    } else if ((p[0] & 0xF8) == 0xF0) {
        len = 4;
        c = p[0] & 0x07;
    } else {
        // A continuation byte or a byte of 0xF8 and above cannot start a sequence.
        return 0;
    }
    // A sequence cut short by the end of the input is rejected, so the loop below never reads past
    // n.
    if (len > n)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: D0 90 gives (0x10 << 6) | 0x10 = 0x410.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Indexed by len: overlong forms such as C0 80 (c = 0, below 0x80) are rejected, as are values
    // beyond Unicode and UTF-16 surrogates.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

CodePage::CodePage(int number, const char16_t* upper) : m_number(number)
{
    for (int b = 0; b < 256; ++b) {
        const char16_t u = b < 128 ? char16_t(b) : upper[b - 128];
        m_toUnicode[b] = u;
        // The table entries are single UTF-16 units, so no byte needs more than three UTF-8 bytes;
        // 0x0410 becomes 0xD0 0x90.
        if (u < 0x80) {
            m_utf8[b][0] = char(u);
            m_utf8Len[b] = 1;
        } else if (u < 0x800) {
            m_utf8[b][0] = char(0xC0 | (u >> 6));
            m_utf8[b][1] = char(0x80 | (u & 0x3F));
            m_utf8Len[b] = 2;
        } else {
            m_utf8[b][0] = char(0xE0 | (u >> 12));
            m_utf8[b][1] = char(0x80 | ((u >> 6) & 0x3F));
            m_utf8[b][2] = char(0x80 | (u & 0x3F));
            m_utf8Len[b] = 3;
        }
    }
    // Only the upper half goes into the reverse table, since byteFor answers ASCII directly; it is
    // sorted so byteFor can use lower_bound.
    for (int i = 0; i < 128; ++i)
        m_reverse[i] = {upper[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(std::begin(m_reverse), std::end(m_reverse), [](const Reverse& a, const Reverse& b) {
        return a.unicode < b.unicode;
    });
}

// Each static is built on the first call that needs it; any number but 866 falls through to 1251.
const CodePage& CodePage::get(int number)
{
    static const CodePage cp1251(1251, kCp1251);
    static const CodePage cp866(866, kCp866);
    return number == 866 ? cp866 : cp1251;
}

int CodePage::fromLanguageDriver(unsigned char ldid)
{
    switch (ldid) {
    case 0x26: // Russian MS-DOS
    case 0x65: // Russian OEM
        return 866;
    case 0xC9: // Russian Windows
        return 1251;
    default:
        return 0;
    }
}

// At most one prefix is stripped after trimming and upper-casing: "windows-1251" gives "1251" and
// "cp866" gives "866", but "CP-1251" leaves "-1251" and returns 0.
int CodePage::fromCpgText(const QByteArray& text)
{
    QByteArray t = text.trimmed().toUpper();
    for (const char* prefix : {"WINDOWS-", "CP", "IBM", "ANSI_", "OEM"}) {
        if (t.startsWith(prefix)) {
            t = t.mid(int(qstrlen(prefix)));
            break;
        }
    }
    if (t == "1251")
        return 1251;
    if (t == "866")
        return 866;
    return 0;
}

void CodePage::appendUtf8(const char* bytes, std::size_t size, std::string& out) const
{
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            out.push_back(char(b));
        else
            out.append(m_utf8[b], m_utf8Len[b]);
    }
}

// Every table entry is one UTF-16 unit, so the string has exactly one QChar per input byte.
QString CodePage::decode(const QByteArray& bytes) const
{
    QString s(bytes.size(), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        s[i] = QChar(m_toUnicode[static_cast<unsigned char>(bytes[i])]);
    return s;
}

int CodePage::byteFor(char32_t c) const
{
    if (c < 0x80)
        return int(c);
    // Code points outside the BMP appear in neither table.
    if (c > 0xFFFF)
        return -1;
    const auto it = std::lower_bound(
        std::begin(m_reverse), std::end(m_reverse), c, [](const Reverse& r, char32_t v) { return r.unicode < v; });
    if (it == std::end(m_reverse) || it->unicode != c)
        return -1;
    return it->byte;
}

bool CodePage::encodeUtf8(const char* utf8, std::size_t size, QByteArray& out) const
{
    // The starting size is remembered so that a failure removes only what this call appended.
    const int start = out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t i = 0;
    while (i < size) {
        char32_t c;
        const std::size_t len = decodeUtf8(p + i, size - i, c);
        // A length of 0 marks invalid UTF-8 and fails the same way as a character with no byte.
        const int b = len ? byteFor(c) : -1;
        if (b < 0) {
            out.truncate(start);
            return false;
        }
        out.append(char(b));
        i += len;
    }
    return true;
}

bool CodePage::encode(const QString& text, QByteArray& out) const
{
    const QByteArray utf8 = text.toUtf8();
    return encodeUtf8(utf8.constData(), std::size_t(utf8.size()), out);
}
