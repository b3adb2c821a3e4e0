#pragma once

#include <QString>

// Number texts of the program. Every text uses the decimal separator of the system's regional
// settings (QLocale::system()), the separator the operator types and the data files hold.

// The integer in decimal, padded on the left with "0" to the width and never cut. A minus
// sign stays in front of the padding.
QString ZeroPad(long long value, int width);

// The value with exactly `decimals` decimals and no digit grouping ("12,500").
QString FormatFixed(double value, int decimals);

// The value with exactly `decimals` decimals and grouped thousands, as the display format
// "#,##0.000" shows it ("1 234,500").
QString formatGrouped(double value, int decimals);

// The shortest text that reads back as the same value, without grouping ("0,125", "12").
QString floatToStr(double value);

// Reads a decimal number as the operator types it: optional sign, digits, at most one
// decimal separator, optional exponent; blanks around it are ignored; no digit grouping.
// The system's separator is taken, and so is the other one of "." and ",", so a data folder
// written under other regional settings still reads.
bool tryStrToFloat(const QString& text, double* value);

// As tryStrToFloat; a text that is not a number throws AppError with
// "'<text>' is not a valid floating point value", which the error hook shows localised.
double strToFloat(const QString& text);

// As tryStrToFloat; a text that is not a number gives the default.
double strToFloatDef(const QString& text, double defaultValue);

// The decimal separator of the system's regional settings.
QChar decimalSeparator();
