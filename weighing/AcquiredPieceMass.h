#pragma once

#include <QString>

// A piece mass taken from the scale by the piece-mass dialog, in the forms the catalogue and
// the journal keep it.
struct AcquiredPieceMass
{
    QString ForScale; // grams with exactly three decimals: PROD_UW_R, WEIGHT_UR
    QString Shown; // rounded by the accuracy: PROD_UW_S, WEIGHT_US
    double Accuracy = 0; // grams: PROD_UWACC, WEIGHT_ACC
    qint64 AccuracyUnits = 0; // the same in ten-thousandths of a gram, exactly as the scale sent it
};
