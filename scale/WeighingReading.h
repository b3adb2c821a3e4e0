#pragma once

#include <QtGlobal>

// The result reply of the scale, decoded.
struct WeighingReading
{
    double Mass = 0; // kilograms, signed
    qint64 MassUnits = 0; // the signed mass in units of 10^-MassDecimals kg, exactly as sent
    int MassDecimals = 3; // 3 when the scale counts grams, 4 when it counts tenths of a gram
    qint64 Count = 0; // pieces, with the sign of the mass
    int AccuracyState = 0; // 0 sufficient, 1 insufficient, 2 not determined
    bool Valid = false; // bit 0: a valid reading
    bool NewWeighing = false; // bit 3
    bool ParamsChanged = false; // bit 4: changed on the scale's own keyboard
    bool FinalResult = false; // bit 5
};
