#pragma once

// The operator's permission switches, read from the section "Params" of the settings file.
struct OperatorSettings
{
    bool SoundOn = true;
    bool EditProductAllowed = true;
    bool EditWeightAllowed = true;
    bool EditCOMAllowed = false;
};
