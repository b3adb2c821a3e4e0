#pragma once

#include <QString>

// The six product parameters loaded into the scale with the parameter load command. They are
// held as the texts the windows keep (catalogue fields, editor inputs), so that they go on the
// wire exactly: "1,001" g is 1001 thousandths, never 1000 through a binary fraction. Decimal
// texts take the system's decimal separator or a point; blanks around a text are ignored.
struct ProductParams
{
    QString Code; // the six-digit product code; "000000" for a product not in the catalogue
    QString PieceMass; // grams, up to three decimals count
    QString Accuracy; // grams, up to four decimals count
    QString LowerLevel; // pieces, whole; empty for none
    QString UpperLevel; // pieces, whole; empty for none
    QString Tare; // kilograms, up to four decimals count; empty for none

    // The shortest decimal text that reads back as the same number, with a point: for values
    // the windows hold as numbers (the accuracy read from the catalogue or the scale).
    static QString decimalText(double value);
};
