/*
 * Converts between the raw bytes of dBASE table fields and the values the program works with.
 * Readers take a number, date, logical flag or text length out of a fixed-width field and tolerate
 * blank padding, zero bytes and a comma as the decimal point. encode goes the other way: it writes
 * a value into a field's bytes according to its width, kind and code page. kindOf maps a field's
 * type letter and size to the Kind that both sqlType and encode dispatch on. Each encoder returns
 * an empty QString on success, or a finished message naming the value, field and file, and writes
 * to dest only once its checks have passed.
 */
#include "data/DbfCodec.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace DbfCodec {

namespace {

// Comparing a copied eight-byte word with this constant skips padding eight bytes per compare, and
// memcpy into the word avoids an unaligned read.
constexpr uint64_t kBlanks = 0x2020202020202020ULL; // eight spaces, read as one word

// A zero byte counts as blank so that a zero-filled numeric field reads as empty rather than as a
// bad number.
bool isBlank(char c)
{
    return c == ' ' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks [+-]digits[.digits][e[+-]digits] with at least one mantissa digit; reports whether
// it has a fraction point or an exponent.
bool numberShape(const char* p, int n, bool& plain)
{
    int i = 0;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(p[i])) {
        ++i;
        ++digits;
    }
    plain = true;
    if (i < n && p[i] == '.') {
        plain = false;
        ++i;
        while (i < n && isDigit(p[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        plain = false;
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && isDigit(p[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

// Parses a number of the shape above (already checked) into num.
bool parseShaped(const char* p, int n, bool plain, bool wantInteger, Number& num)
{
    const char* begin = p;
    if (*begin == '+')
        ++begin;
    const char* end = p + n;
    if (plain && wantInteger) {
        int64_t v = 0;
        const auto res = std::from_chars(begin, end, v);
        if (res.ec == std::errc() && res.ptr == end) {
            num.type = Number::Integer;
            num.i = v;
            return true;
        }
    }
    double d = 0;
    const auto res = std::from_chars(begin, end, d);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(d))
        return false;
    num.type = Number::Real;
    num.r = d;
    return true;
}

// Whether day d exists in month m of year y of the Gregorian calendar.
bool daysOk(int y, int m, int d)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap);
}

// Any non-digit yields -1, which callers treat as a failed date. n is at most 4 here, so v cannot
// overflow.
int digitsValue(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(p[i]))
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The shortest text that reads back as r, without an exponent where that stays readable.
std::string shortestReal(double r)
{
    char buf[400];
    const double a = std::fabs(r);
    const bool plain = a == 0 || (a >= 1e-9 && a < 1e17);
    const auto res = plain ? std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, r);
    return std::string(buf, res.ptr);
}

std::string integerText(int64_t i)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, i);
    return std::string(buf, res.ptr);
}

// A fixed-point decimal text ("-12.3456") rounded half away from zero to `decimals` digits after
// the point and written with exactly that many, as dBASE drivers store a number with more
// decimals than its field holds.
std::string roundDecimal(const std::string& text, int decimals)
{
    const bool negative = !text.empty() && text[0] == '-';
    std::string digits = text.substr(negative ? 1 : 0);
    const size_t point = digits.find('.');
    std::string whole = point == std::string::npos ? digits : digits.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    const bool roundUp = int(fraction.size()) > decimals && fraction[size_t(decimals)] >= '5';
    fraction.resize(size_t(decimals), '0');
    std::string all = whole + fraction;
    if (roundUp) {
        int i = int(all.size()) - 1;
        for (; i >= 0 && all[size_t(i)] == '9'; --i)
            all[size_t(i)] = '0';
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[size_t(i)];
    }
    std::string out = all.substr(0, all.size() - size_t(decimals));
    if (decimals > 0)
        out += '.' + all.substr(all.size() - size_t(decimals));
    if (negative)
        out.insert(out.begin(), '-');
    return out;
}

QString fieldName(const DbfField& f)
{
    return QString::fromLatin1(f.name);
}

// Requires s.size() <= width, which every caller checks first; a longer s would make the memset
// size negative.
void putRight(char* dest, int width, const std::string& s)
{
    std::memset(dest, ' ', size_t(width - int(s.size())));
    std::memcpy(dest + width - int(s.size()), s.data(), s.size());
}

} // namespace

// An N field with no decimals reads and writes as Integer. A D field counts as a date only at
// width 8; any other width becomes Other, which encode refuses.
Kind kindOf(const DbfField& field)
{
    switch (field.type) {
    case 'C':
        return Kind::Text;
    case 'N':
        return field.decimals == 0 ? Kind::Integer : Kind::Real;
    case 'F':
        return Kind::Real;
    case 'D':
        return field.length == 8 ? Kind::Date : Kind::Other;
    case 'L':
        return Kind::Logical;
    default:
        return Kind::Other;
    }
}

// Logical maps to INTEGER because readLogical yields 0 or 1, while dates travel as ISO text under
// TEXT.
const char* sqlType(Kind kind)
{
    switch (kind) {
    case Kind::Integer:
    case Kind::Logical:
        return "INTEGER";
    case Kind::Real:
        return "REAL";
    default:
        return "TEXT";
    }
}

namespace {

// [+-]digits[.digits] with few enough digits to be exact in integer arithmetic, which is how
// nearly every field is written; false sends the text to the general parser.
bool fastNumber(const char* p, int n, bool wantInteger, Number& num)
{
    static const double kPow10[] = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int i = 0;
    bool negative = false;
    if (p[0] == '-' || p[0] == '+') {
        negative = p[0] == '-';
        ++i;
    }
    uint64_t m = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (isDigit(c)) {
            if (++digits > 18)
                return false;
            m = m * 10 + uint64_t(c - '0');
            fraction += point;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    uint64_t scale = 1;
    for (int k = 0; k < fraction; ++k)
        scale *= 10;
    if (wantInteger && m % scale == 0) {
        const int64_t v = int64_t(m / scale);
        num.type = Number::Integer;
        num.i = negative ? -v : v;
        return true;
    }
    if (digits > 15) // beyond 2^53 the quotient below is no longer exact
        return false;
    const double v = fraction ? double(m) / kPow10[fraction] : double(m);
    num.type = Number::Real;
    num.r = negative ? -v : v;
    return true;
}

} // namespace

// Blank, overlong or unparseable text returns a default-constructed Number. Example: "   12.50"
// with wantInteger false gives the Real 12.5, and "1.5e2" with wantInteger goes through the
// general path and becomes the Integer 150.
Number readNumber(const char* bytes, int size, bool wantInteger)
{
    Number num;
    // The one-byte case is answered before any trimming.
    if (size == 1 && isDigit(bytes[0])) { // a one-digit field: a kind, a flag
        if (wantInteger) {
            num.type = Number::Integer;
            num.i = bytes[0] - '0';
        } else {
            num.type = Number::Real;
            num.r = bytes[0] - '0';
        }
        return num;
    }
    // Blanks are trimmed from both ends, word-wise first and then byte by byte.
    int b = 0;
    int e = size;
    uint64_t word;
    while (b + 8 <= e && (std::memcpy(&word, bytes + b, 8), word == kBlanks)) // numbers stand right-aligned
        b += 8;
    while (b < e && isBlank(bytes[b]))
        ++b;
    while (e > b && isBlank(bytes[e - 1]))
        --e;
    const int n = e - b;
    // Text longer than 64 bytes is refused because it must fit buf below.
    if (n == 0 || n > 64)
        return num;
    if (fastNumber(bytes + b, n, wantInteger, num))
        return num;
    char buf[64];
    std::memcpy(buf, bytes + b, size_t(n));
    // Files written under a comma locale by other programs sometimes hold "12,5".
    if (char* comma = static_cast<char*>(std::memchr(buf, ',', size_t(n))))
        *comma = '.';
    bool plain = true;
    if (!numberShape(buf, n, plain) || !parseShaped(buf, n, plain, wantInteger, num))
        return Number {};
    // The bound 9.2e18 stays below the largest int64, about 9.22e18, so the cast cannot overflow.
    if (wantInteger && num.type == Number::Real && std::fabs(num.r) < 9.2e18 && num.r == std::trunc(num.r)) {
        num.type = Number::Integer;
        num.i = int64_t(num.r);
    }
    if (!wantInteger && num.type == Number::Integer) {
        num.type = Number::Real;
        num.r = double(num.i);
    }
    return num;
}

// iso receives exactly ten characters, YYYY-MM-DD, with no terminating NUL. A blank date fails
// because digitsValue returns -1 for spaces.
bool readDate(const char* bytes, int size, char* iso)
{
    if (size != 8)
        return false;
    const int y = digitsValue(bytes, 4);
    const int m = digitsValue(bytes + 4, 2);
    const int d = digitsValue(bytes + 6, 2);
    if (y < 0 || m < 0 || d < 0 || !daysOk(y, m, d))
        return false;
    std::memcpy(iso, bytes, 4);
    iso[4] = '-';
    std::memcpy(iso + 5, bytes + 4, 2);
    iso[7] = '-';
    std::memcpy(iso + 8, bytes + 6, 2);
    return true;
}

// Any other byte, such as a blank or '?', returns -1, meaning the flag is unknown.
int readLogical(char byte)
{
    switch (byte) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return 1;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return 0;
    default:
        return -1;
    }
}

namespace {

// The length of the bytes without their trailing blanks, eight at a time: a name field is
// mostly padding.
int withoutTrailingBlanks(const char* bytes, int n)
{
    uint64_t word;
    while (n >= 8 && (std::memcpy(&word, bytes + n - 8, 8), word == kBlanks))
        n -= 8;
    while (n > 0 && bytes[n - 1] == ' ')
        --n;
    return n;
}

} // namespace

// Example: "AB" followed by a space, two zero bytes and two spaces. The first trim drops the last
// two spaces, the NUL is found at offset 3, and the second trim leaves the length 2.
int textLength(const char* bytes, int size)
{
    // The padding after the text holds no NUL, so the first NUL is looked for in the text alone.
    const int n = withoutTrailingBlanks(bytes, size);
    const void* nul = std::memchr(bytes, '\0', size_t(n));
    return nul ? withoutTrailingBlanks(bytes, int(static_cast<const char*>(nul) - bytes)) : n;
}

// Quotes a value inside the error messages below; a null shows as NULL and a blob as a fixed
// placeholder.
QString valueText(const Value& value)
{
    switch (value.type) {
    case Value::Null:
        return QStringLiteral("NULL");
    case Value::Integer:
        return QString::number(value.i);
    case Value::Real:
        return QString::fromStdString(shortestReal(value.r));
    case Value::Text:
        return QString::fromUtf8(value.text, value.size);
    case Value::Blob:
        return QStringLiteral("<двоичные данные>");
    }
    return {};
}

namespace {

QString tooWide(const DbfField& field, const Value& value, const QString& fileName)
{
    return QStringLiteral("Значение '%1' не помещается в поле %2 файла %3 (ширина поля: %4).")
        .arg(valueText(value), fieldName(field), fileName)
        .arg(field.length);
}

QString notNumber(const DbfField& field, const Value& value, const QString& fileName)
{
    return QStringLiteral("Значение '%1' не является числом, а поле %2 файла %3 числовое.")
        .arg(valueText(value), fieldName(field), fileName);
}

// A text with an embedded zero byte is refused because textLength would cut it there on reading.
// Numbers are stored as their shortest text. The width is measured in encoded bytes, not
// characters, and the remainder is padded with spaces. A blob falls into the code-page message.
QString
encodeText(const DbfField& field, const CodePage& codePage, const Value& value, char* dest, const QString& fileName)
{
    const int width = field.length;
    QByteArray bytes;
    bool ok = true;
    if (value.type == Value::Text) {
        ok = std::memchr(value.text, '\0', size_t(value.size)) == nullptr
             && codePage.encodeUtf8(value.text, size_t(value.size), bytes);
    } else if (value.type == Value::Integer) {
        bytes = QByteArray::fromStdString(integerText(value.i));
    } else if (value.type == Value::Real) {
        bytes = QByteArray::fromStdString(shortestReal(value.r));
    } else {
        ok = false;
    }
    if (!ok) {
        return QStringLiteral("Значение '%1' поля %2 файла %3 содержит символы, которых нет в кодовой странице %4.")
            .arg(valueText(value), fieldName(field), fileName)
            .arg(codePage.number());
    }
    if (bytes.size() > width)
        return tooWide(field, value, fileName);
    std::memcpy(dest, bytes.constData(), size_t(bytes.size()));
    std::memset(dest + bytes.size(), ' ', size_t(width - bytes.size()));
    return {};
}

// A text is parsed with wantInteger true, so "12" stays an exact integer. An integer gets zero
// decimals appended: 5 in a field of width 6 with 2 decimals becomes "5.00", stored right-aligned
// as two spaces and "5.00". A real goes through roundDecimal; 2.345 yields the shortest text
// "2.345" and then "2.35", even though the stored double lies slightly below 2.345.
QString encodeNumber(const DbfField& field, const Value& value, char* dest, const QString& fileName)
{
    const int width = field.length;
    Number num;
    if (value.type == Value::Integer) {
        num.type = Number::Integer;
        num.i = value.i;
    } else if (value.type == Value::Real) {
        if (!std::isfinite(value.r))
            return notNumber(field, value, fileName);
        num.type = Number::Real;
        num.r = value.r;
    } else if (value.type == Value::Text) {
        int b = 0;
        int e = value.size;
        while (b < e && value.text[b] == ' ')
            ++b;
        while (e > b && value.text[e - 1] == ' ')
            --e;
        if (b == e) { // an empty text leaves the field blank, as a null does
            std::memset(dest, ' ', size_t(width));
            return {};
        }
        bool plain = true;
        if (!numberShape(value.text + b, e - b, plain) || !parseShaped(value.text + b, e - b, plain, true, num))
            return notNumber(field, value, fileName);
    } else {
        return notNumber(field, value, fileName);
    }

    std::string s;
    if (num.type == Number::Integer) {
        s = integerText(num.i);
        if (field.decimals > 0)
            s += '.' + std::string(size_t(field.decimals), '0');
    } else {
        char buf[400];
        // The shortest decimal text that reads back as the value: the digits the caller meant.
        const auto res = std::to_chars(buf, buf + sizeof buf, num.r, std::chars_format::fixed);
        // A failed conversion is reported as a value too wide for the field.
        if (res.ec != std::errc())
            return tooWide(field, value, fileName);
        s = roundDecimal(std::string(buf, res.ptr), field.decimals);
    }
    // For example -0.001 with 2 decimals rounds to "-0.00" and is written as "0.00".
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1); // "-0.000" is zero
    if (int(s.size()) > width)
        return tooWide(field, value, fileName);
    putRight(dest, width, s);
    return {};
}

// Accepts only text, as "YYYY-MM-DD" or "YYYYMMDD", optionally followed by ' ' or 'T' and a time
// made only of zeros, colons and dots, such as "00:00:00.000". The field receives the compact
// eight digits; readDate only validates them, and its iso output is discarded.
QString encodeDate(const DbfField& field, const Value& value, char* dest, const QString& fileName)
{
    const auto notDate = [&] {
        return QStringLiteral("Значение '%1' не является датой (ГГГГ-ММ-ДД) для поля %2 файла %3.")
            .arg(valueText(value), fieldName(field), fileName);
    };
    if (value.type != Value::Text)
        return notDate();
    const char* t = value.text;
    int n = value.size;
    char ymd[8];
    int used = 0;
    if (n >= 10 && t[4] == '-' && t[7] == '-') {
        std::memcpy(ymd, t, 4);
        std::memcpy(ymd + 4, t + 5, 2);
        std::memcpy(ymd + 6, t + 8, 2);
        used = 10;
    } else if (n >= 8) {
        std::memcpy(ymd, t, 8);
        used = 8;
    } else {
        return notDate();
    }
    // A time of day may follow only when it is midnight: the field holds whole days.
    if (used < n) {
        if (t[used] != ' ' && t[used] != 'T')
            return notDate();
        for (int i = used + 1; i < n; ++i) {
            if (t[i] != '0' && t[i] != ':' && t[i] != '.')
                return notDate();
        }
    }
    char iso[10];
    if (!readDate(ymd, 8, iso))
        return notDate();
    std::memcpy(dest, ymd, 8);
    return {};
}

// Accepts the numbers 0 and 1, or, in any case and with surrounding whitespace, T, Y, 1 or TRUE
// and F, N, 0 or FALSE. Only the first byte of dest is written.
QString encodeLogical(const DbfField& field, const Value& value, char* dest, const QString& fileName)
{
    int v = -1;
    if (value.type == Value::Integer && (value.i == 0 || value.i == 1))
        v = int(value.i);
    else if (value.type == Value::Real && (value.r == 0 || value.r == 1))
        v = int(value.r);
    else if (value.type == Value::Text && value.size >= 1) {
        const QByteArray t = QByteArray(value.text, value.size).trimmed().toUpper();
        if (t == "T" || t == "Y" || t == "1" || t == "TRUE")
            v = 1;
        else if (t == "F" || t == "N" || t == "0" || t == "FALSE")
            v = 0;
    }
    if (v < 0) {
        return QStringLiteral("Значение '%1' не является логическим для поля %2 файла %3.")
            .arg(valueText(value), fieldName(field), fileName);
    }
    dest[0] = v ? 'T' : 'F';
    return {};
}

} // namespace

// A null blanks the whole field whatever its kind. A field of kind Other, such as a date of odd
// width, gets a message quoting its type letter.
QString encode(const DbfField& field, const CodePage& codePage, const Value& value, char* dest, const QString& fileName)
{
    if (value.type == Value::Null) {
        std::memset(dest, ' ', size_t(field.length));
        return {};
    }
    switch (kindOf(field)) {
    case Kind::Text:
        return encodeText(field, codePage, value, dest, fileName);
    case Kind::Integer:
    case Kind::Real:
        return encodeNumber(field, value, dest, fileName);
    case Kind::Date:
        return encodeDate(field, value, dest, fileName);
    case Kind::Logical:
        return encodeLogical(field, value, dest, fileName);
    case Kind::Other:
        break;
    }
    return QStringLiteral("Поле %1 файла %2 (тип %3) не может быть записано.")
        .arg(fieldName(field), fileName, QString(QLatin1Char(field.type)));
}

} // namespace DbfCodec
