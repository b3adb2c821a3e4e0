#pragma once

#include "scale/ParameterReply.h"

#include <QString>

// What the piece-mass dialog holds between openings: the last piece mass the scale reported,
// its two texts and accuracy, and the accuracy state of the last result reply. Nothing is
// reset when the dialog opens; each value stays until the next reply of its kind.
struct PieceMassState
{
    double PieceMass = 0; // grams
    double Accuracy = 0; // grams
    qint64 AccuracyUnits = 0; // ten-thousandths of a gram, as the scale sent it
    QString PieceMassForScale; // three decimals
    QString PieceMassShown; // rounded by the accuracy
    int AccuracyState = 0; // 0 sufficient, 1 insufficient, 2 not determined

    void takeParameterReply(const ParameterReply& reply);

    // The lamp for an accuracy state.
    enum class Lamp {
        WindowColour, // sufficient, or no result yet
        Flashing, // insufficient: red alternating with the window colour
        SteadyRed, // not determined
    };
    static Lamp lampFor(int accuracyState);

    // What saving does with the text the dialog shows, in the order of the checks.
    enum class SaveCheck {
        NotDetermined, // "Масса штуки не определена."
        NotANumber, // "Последняя полученная масса штуки не является числом."
        NeedsConfirmation, // "Недостаточно точность определения массы штуки. Продолжить?"
        Allowed,
    };
    SaveCheck checkSave(const QString& shownText) const;
};
