#pragma once

#include "scale/WeighingReading.h"

#include <QtGlobal>

// What the weighing window knows of the scale between two result replies, and what one result
// reply makes of it. The window carries out the actions (sound, journal row, dialogs); the
// decisions live here so that they can be checked without a window.
struct WeighingState
{
    bool TestMode = false;
    double Mass = 0; // kilograms, signed: the last valid total mass
    qint64 Count = 0; // pieces, signed
    bool ReadingValid = false;
    // Armed at the start and by the scale's new-weighing bit; cleared once a row is written.
    bool NewWeighingLatch = true;

    // Back to the state of a fresh opening.
    void reset(bool testMode);

    enum class Record {
        None,
        Write, // a final result to write; the window disarms the latch once it is on disk
        NegativeMass, // a final result below zero: nothing written, the latch stays armed
    };

    struct Actions
    {
        // The parameters were changed on the scale's keyboard: the reading itself is not used.
        bool ParamsChanged = false;
        bool SingleBeep = false; // a valid reading that carries the new-weighing bit
        Record record = Record::None;
        bool Refresh = false; // the indicators show the new state
    };

    // Takes one decoded result reply.
    Actions takeResult(const WeighingReading& reading);
};
