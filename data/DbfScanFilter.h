#pragma once

#include "data/DbfCodec.h"

#include <string>

// A comparison of one field with a value that a scan checks on the raw record, so that records
// the statement cannot want never travel through the SQL layer. It only ever drops records for
// which SQL would find the comparison false or null; where it cannot tell (a value of another
// type, which SQL might convert) it is not made and SQL alone decides.
class DbfScanFilter
{
public:
    enum Op { Eq, Gt, Ge, Lt, Le };

    // False when this comparison cannot be judged on the raw bytes.
    bool
    init(const DbfField& field, DbfCodec::Kind kind, Op op, const DbfCodec::Value& value, const CodePage& codePage);
    bool accepts(const char* record) const;

private:
    enum Mode {
        Nothing, // compared with null: no record
        Number,
        Date,
        Text
    };
    template<typename T>
    bool holds(T a, T b) const;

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
