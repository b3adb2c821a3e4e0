/*
 * Loads and stores the six connection texts in the "Connection" section of the settings file, each
 * under its own key. A text read back is the text written, so an empty or unknown text survives a
 * round trip unchanged.
 */
#include "scale/ConnectionSettings.h"

#include "app/IniFile.h"

// Kept apart from the pure parts, which need no settings file.

ConnectionSettings ConnectionSettings::read(const IniFile& file)
{
    // The member initializers give the defaults, so a missing key yields the same text as a fresh
    // ConnectionSettings.
    const ConnectionSettings defaults;
    ConnectionSettings s;
    s.DataBits = file.readString(Section, QStringLiteral("DataBits"), defaults.DataBits);
    s.StopBits = file.readString(Section, QStringLiteral("StopBits"), defaults.StopBits);
    s.Parity = file.readString(Section, QStringLiteral("Parity"), defaults.Parity);
    s.FlowControl = file.readString(Section, QStringLiteral("FlowControl"), defaults.FlowControl);
    s.BaudRate = file.readString(Section, QStringLiteral("BaudRate"), defaults.BaudRate);
    // The key is "COMPort", not the field name. write uses the same spelling, and changing only
    // one of them breaks the round trip.
    s.ComPort = file.readString(Section, QStringLiteral("COMPort"), defaults.ComPort);
    return s;
}

void ConnectionSettings::write(IniFile& file) const
{
    file.writeString(Section, QStringLiteral("COMPort"), ComPort);
    file.writeString(Section, QStringLiteral("BaudRate"), BaudRate);
    file.writeString(Section, QStringLiteral("DataBits"), DataBits);
    file.writeString(Section, QStringLiteral("StopBits"), StopBits);
    file.writeString(Section, QStringLiteral("Parity"), Parity);
    file.writeString(Section, QStringLiteral("FlowControl"), FlowControl);
}
