/*
 * Checks one comparison on a field's raw bytes. init and initMode pick a mode from the field's
 * kind and the value's type, or refuse. accepts then runs acceptsField on each record. For
 * one-byte fields it remembers the answer for each byte value. cost lets a scan order several
 * filters.
 */
#include "data/DbfScanFilter.h"

#include <cstring>

template<typename T>
bool DbfScanFilter::holds(T a, T b) const
{
    switch (m_op) {
    case Eq:
        return a == b;
    case Gt:
        return a > b;
    case Ge:
        return a >= b;
    case Lt:
        return a < b;
    case Le:
        return a <= b;
    }
    return true;
}

bool DbfScanFilter::init(
    const DbfField& field, DbfCodec::Kind kind, Op op, const DbfCodec::Value& value, const CodePage& codePage)
{
    m_byTable = false;
    if (!initMode(field, kind, op, value, codePage))
        return false;
    // The memo is reset on every init, because answers from an earlier comparison would be wrong
    // for the new one.
    if (m_length == 1) {
        std::memset(m_table, -1, sizeof m_table);
        m_byTable = true;
    }
    return true;
}

bool DbfScanFilter::initMode(
    const DbfField& field, DbfCodec::Kind kind, Op op, const DbfCodec::Value& value, const CodePage& codePage)
{
    m_op = op;
    m_offset = field.offset;
    m_length = field.length;
    // In SQL any comparison with null is null, so no record passes.
    if (value.type == DbfCodec::Value::Null) {
        m_mode = Nothing;
        return true;
    }
    switch (kind) {
    case DbfCodec::Kind::Integer:
    case DbfCodec::Kind::Real:
        m_wantInteger = kind == DbfCodec::Kind::Integer;
        // SQL orders every number before any text or blob. So only "<" and "<=" can hold, and only
        // for fields that hold a number.
        if (value.type == DbfCodec::Value::Text || value.type == DbfCodec::Value::Blob) {
            m_mode = BelowValue;
            return true;
        }
        m_mode = Number;
        m_valueIsInteger = value.type == DbfCodec::Value::Integer;
        m_int = value.i;
        m_real = value.r;
        return true;
    case DbfCodec::Kind::Date:
        // Refusing other value types leaves the comparison to SQL alone.
        if (value.type != DbfCodec::Value::Text)
            return false;
        m_mode = Date;
        m_bytes.assign(value.text, size_t(value.size));
        return true;
    case DbfCodec::Kind::Text: {
        // Only equality is judged, on bytes in the file's code page; an ordering comparison would
        // need the collation.
        if (op != Eq || value.type != DbfCodec::Value::Text)
            return false;
        QByteArray encoded;
        if (!codePage.encodeUtf8(value.text, size_t(value.size), encoded))
            return false;
        m_mode = Text;
        m_bytes.assign(encoded.constData(), size_t(encoded.size()));
        return true;
    }
    default:
        return false;
    }
}

bool DbfScanFilter::exactOnNumbers(DbfCodec::Kind kind)
{
    return kind == DbfCodec::Kind::Integer || kind == DbfCodec::Kind::Real;
}

int DbfScanFilter::cost() const
{
    if (m_byTable)
        return 0;
    switch (m_mode) {
    case Nothing:
        return 0;
    case BelowValue:
    case Number:
        // A longer number field costs more to parse.
        return 1 + m_length / 8;
    case Text:
        return 3;
    case Date:
        return 4;
    }
    return 5;
}

bool DbfScanFilter::acceptsField(const char* p) const
{
    switch (m_mode) {
    case Nothing:
        return false;
    case BelowValue:
        return (m_op == Lt || m_op == Le)
               && DbfCodec::readNumber(p, m_length, m_wantInteger).type != DbfCodec::Number::Null;
    case Number: {
        const DbfCodec::Number n = DbfCodec::readNumber(p, m_length, m_wantInteger);
        if (n.type == DbfCodec::Number::Null)
            return false;
        // When both sides are integers, they are compared as int64 with no conversion.
        if (n.type == DbfCodec::Number::Integer && m_valueIsInteger)
            return holds<int64_t>(n.i, m_int);
        // long double holds every int64 exactly, so mixed comparisons are exact as in SQL.
        const long double a = n.type == DbfCodec::Number::Integer ? (long double)n.i : (long double)n.r;
        const long double b = m_valueIsInteger ? (long double)m_int : (long double)m_real;
        return holds<long double>(a, b);
    }
    case Date: {
        // The column reads as "YYYY-MM-DD" or null; compare that text as SQL does (bytes, then length).
        char iso[10];
        // A field that is not exactly eight digits has no ISO text, so the record is dropped.
        for (int i = 0; i < 8; ++i) {
            if (m_length != 8 || p[i] < '0' || p[i] > '9')
                return false;
        }
        std::memcpy(iso, p, 4);
        iso[4] = '-';
        std::memcpy(iso + 5, p + 4, 2);
        iso[7] = '-';
        std::memcpy(iso + 8, p + 6, 2);
        const size_t n = std::min<size_t>(10, m_bytes.size());
        int c = std::memcmp(iso, m_bytes.data(), n);
        // When the shared prefix is equal, the shorter text sorts first. A value longer than ten
        // bytes makes the field smaller (-1).
        if (c == 0)
            c = 10 < m_bytes.size() ? -1 : (10 > m_bytes.size() ? 1 : 0);
        // c < 0 means the field's text comes before the value, so holds(c, 0) applies the operator
        // to field versus value.
        if (!holds<int>(c, 0))
            return false;
        char check[10];
        // This check runs last because a cheap comparison usually rejects the record first.
        return DbfCodec::readDate(p, m_length, check); // an impossible date reads as null
    }
    case Text:
        // The field's text length, not its full width, must equal the value's byte count.
        return size_t(DbfCodec::textLength(p, m_length)) == m_bytes.size()
               && std::memcmp(p, m_bytes.data(), m_bytes.size()) == 0;
    }
    return true;
}
