#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// The operator's permission switches, read from the section "Params" of the settings file.
struct OperatorSettings
{
    bool SoundOn = true;
    bool EditProductAllowed = true;
    bool EditWeightAllowed = true;
    bool EditCOMAllowed = false;

    static inline const QString Section = QStringLiteral("Params");
    // The keys of the four switches, in the order they are read and written.
    static QStringList keys();

    // Reads "Sound", "Edit product", "Edit weight" and "Edit COM". A missing key, or a value that
    // is not a number, gives the switch's default; 0 is off and any other number on.
    static OperatorSettings read(const IniFile& file);
    // Writes the four keys in the same order, "1" or "0" each, each at once. A write that fails
    // throws AppError and leaves the keys after it unwritten.
    void write(IniFile& file) const;
};
