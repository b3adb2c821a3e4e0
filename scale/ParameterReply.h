#pragma once

#include <QString>

// The parameter reply of the scale, decoded, with the texts the windows keep.
struct ParameterReply
{
    qint64 PieceMassUnits = 0; // thousandths of a gram
    qint64 AccuracyUnits = 0; // ten-thousandths of a gram
    qint64 LowerLevel = 0;
    qint64 UpperLevel = 0;
    qint64 TareUnits = 0; // ten-thousandths of a kilogram

    double PieceMass = 0; // grams
    double Accuracy = 0; // grams

    QString PieceMassForScale; // three decimals
    QString PieceMassShown; // rounded by the accuracy
    QString LowerLevelText;
    QString UpperLevelText;
    QString TareText; // kilograms, shortest form
};
