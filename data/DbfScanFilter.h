#pragma once

#include "data/DbfCodec.h"

#include <cstdint>
#include <string>

// A comparison of one field with a value that a scan checks on the raw record, so that records
// the statement cannot want never travel through the SQL layer. It only ever drops records for
// which SQL would find the comparison false or null; where it cannot tell (a value of another
// type, which SQL might convert) it is not made and SQL alone decides.
//
// On a number field the answer is exactly SQL's for every value, once the value has been given
// the column's numeric affinity (see exactOnNumbers): then SQL need not check the row again.
class DbfScanFilter
{
public:
    enum Op { Eq, Gt, Ge, Lt, Le };

    // False when this comparison cannot be judged on the raw bytes. On a number field the value
    // must already have SQL's numeric affinity: text that reads as a number is that number.
    bool
    init(const DbfField& field, DbfCodec::Kind kind, Op op, const DbfCodec::Value& value, const CodePage& codePage);
    bool accepts(const char* record) const
    {
        if (!m_byTable)
            return acceptsField(record + m_offset);
        const auto b = static_cast<unsigned char>(record[m_offset]);
        if (m_table[b] < 0)
            m_table[b] = acceptsField(record + m_offset);
        return m_table[b] != 0;
    }

    // Whether init always succeeds and accepts answers as SQL does, for a field of this kind
    // compared with a value that SQL's numeric affinity has been applied to. A text field cannot
    // promise it: how SQL compares it with a number depends on the other side's affinity.
    static bool exactOnNumbers(DbfCodec::Kind kind);
    // A rough cost of one check, so that a scan tries the cheap and selective ones first.
    int cost() const;

private:
    enum Mode {
        Nothing, // compared with null: no record
        Number,
        BelowValue, // a number field against a text or blob, which SQL puts after every number
        Date,
        Text
    };
    template<typename T>
    bool holds(T a, T b) const;
    bool
    initMode(const DbfField& field, DbfCodec::Kind kind, Op op, const DbfCodec::Value& value, const CodePage& codePage);
    bool acceptsField(const char* p) const;

    // A one-byte field (a kind, a flag) has 256 possible contents: the general check answers
    // each the first time it is seen, and the scan looks the answer up from then on.
    bool m_byTable = false;
    mutable int8_t m_table[256] = {}; // -1: not yet known

    Mode m_mode = Nothing;
    Op m_op = Eq;
    int m_offset = 0;
    int m_length = 0;
    bool m_wantInteger = false;
    bool m_valueIsInteger = false;
    int64_t m_int = 0;
    double m_real = 0;
    std::string m_bytes; // date: the value's text; text: the value in the file's code page
};
