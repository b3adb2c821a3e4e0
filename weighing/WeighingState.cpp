/*
 * Resets the reading for a fresh opening and turns one result reply into the actions the session
 * carries out.
 */
#include "weighing/WeighingState.h"

void WeighingState::reset(bool testMode)
{
    TestMode = testMode;
    Mass = 0;
    Count = 0;
    ReadingValid = false;
    NewWeighingLatch = true;
}

WeighingState::Actions WeighingState::takeResult(const WeighingReading& reading)
{
    Actions actions;
    // A keyboard change outside test mode returns before Mass, Count or the latch are touched.
    if (reading.ParamsChanged && !TestMode) {
        actions.ParamsChanged = true;
        return actions;
    }
    if (reading.NewWeighing)
        NewWeighingLatch = true;
    if (reading.Valid) {
        Mass = reading.Mass;
        Count = reading.Count;
        ReadingValid = true;
        actions.SingleBeep = reading.NewWeighing;
    } else {
        ReadingValid = false;
    }
    // Test mode never records. Outside it, a final reading with the latch armed is either written
    // or reported as negative.
    if (!TestMode && reading.Valid && reading.FinalResult && NewWeighingLatch)
        actions.record = reading.Mass < 0 ? Record::NegativeMass : Record::Write;
    actions.Refresh = true;
    return actions;
}
