/*
 * Copies a parameter reply into the dialog's state, maps an accuracy state to its lamp and decides
 * what saving the shown text does.
 */
#include "weighing/PieceMassState.h"

#include "app/MyStrLib.h"

void PieceMassState::takeParameterReply(const ParameterReply& reply)
{
    PieceMass = reply.PieceMass;
    Accuracy = reply.Accuracy;
    AccuracyUnits = reply.AccuracyUnits;
    PieceMassForScale = reply.PieceMassForScale;
    PieceMassShown = reply.PieceMassShown;
}

PieceMassState::Lamp PieceMassState::lampFor(int accuracyState)
{
    switch (accuracyState) {
    case 1:
        return Lamp::Flashing;
    case 2:
        return Lamp::SteadyRed;
    default:
        return Lamp::WindowColour;
    }
}

// The order of the checks matters: state 2 wins even over unreadable text, and with state 1 the
// text "abc" gives NotANumber rather than a confirmation.
PieceMassState::SaveCheck PieceMassState::checkSave(const QString& shownText) const
{
    if (AccuracyState == 2)
        return SaveCheck::NotDetermined;
    double value = 0;
    if (!tryStrToFloat(shownText, &value))
        return SaveCheck::NotANumber;
    if (AccuracyState == 1)
        return SaveCheck::NeedsConfirmation;
    return SaveCheck::Allowed;
}
