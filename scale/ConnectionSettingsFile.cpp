#include "scale/ConnectionSettings.h"

#include "app/IniFile.h"

// Kept apart from the pure parts, which need no settings file.

ConnectionSettings ConnectionSettings::Read(const IniFile& file)
{
    const ConnectionSettings defaults;
    ConnectionSettings s;
    s.DataBits = file.ReadString(Section, QStringLiteral("DataBits"), defaults.DataBits);
    s.StopBits = file.ReadString(Section, QStringLiteral("StopBits"), defaults.StopBits);
    s.Parity = file.ReadString(Section, QStringLiteral("Parity"), defaults.Parity);
    s.FlowControl = file.ReadString(Section, QStringLiteral("FlowControl"), defaults.FlowControl);
    s.BaudRate = file.ReadString(Section, QStringLiteral("BaudRate"), defaults.BaudRate);
    s.ComPort = file.ReadString(Section, QStringLiteral("COMPort"), defaults.ComPort);
    return s;
}

void ConnectionSettings::Write(IniFile& file) const
{
    file.WriteString(Section, QStringLiteral("COMPort"), ComPort);
    file.WriteString(Section, QStringLiteral("BaudRate"), BaudRate);
    file.WriteString(Section, QStringLiteral("DataBits"), DataBits);
    file.WriteString(Section, QStringLiteral("StopBits"), StopBits);
    file.WriteString(Section, QStringLiteral("Parity"), Parity);
    file.WriteString(Section, QStringLiteral("FlowControl"), FlowControl);
}
