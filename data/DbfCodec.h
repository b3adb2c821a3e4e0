#pragma once

#include "data/DbfFile.h"

#include <QString>
#include <cstdint>
#include <string>

// Conversion between the bytes of one dBASE field and the values the SQL layer sees.
// Numbers are read and written with "." whatever the locale; dates are "YYYY-MM-DD" for the
// SQL layer and YYYYMMDD in the file.
namespace DbfCodec {

// How a field appears as a column.
enum class Kind {
    Text, // C: trailing blanks removed, leading kept
    Integer, // N without decimals
    Real, // N with decimals, F
    Date, // D: "YYYY-MM-DD"
    Logical, // L: 0/1
    Other, // anything else (memo pointers and the like): read as text, never written
};

Kind kindOf(const DbfField& field);
const char* sqlType(Kind kind);

// A number read from a field. Blank or garbage gives Null.
struct Number
{
    enum Type { Null, Integer, Real } type = Null;
    int64_t i = 0;
    double r = 0;
};
Number readNumber(const char* bytes, int size, bool wantInteger);

// Writes "YYYY-MM-DD" into iso (10 chars). False for a blank or invalid date.
bool readDate(const char* bytes, int size, char* iso);
// 1, 0, or -1 for unknown.
int readLogical(char byte);
// The text's length once cut at a NUL and stripped of trailing blanks.
int textLength(const char* bytes, int size);

// A value to be written, as the SQL layer hands it over. Text is UTF-8.
struct Value
{
    enum Type { Null, Integer, Real, Text, Blob } type = Null;
    int64_t i = 0;
    double r = 0;
    const char* text = nullptr;
    int size = 0;
};

// Encodes value into the field's bytes at dest (field.length bytes). On error returns a message
// naming the field, the value and the file (fileName) and leaves dest untouched. A number with
// more decimals than the field holds is rounded half away from zero to the field's decimals, as
// dBASE drivers do; a number whose whole part does not fit, and a text that is too long, are
// refused: nothing is ever cut or written as asterisks to make a value fit.
QString
encode(const DbfField& field, const CodePage& codePage, const Value& value, char* dest, const QString& fileName);

// The value as shown in a message.
QString valueText(const Value& value);

} // namespace DbfCodec
