#pragma once

#include "scale/SerialPort.h"

#include <QString>
#include <QStringList>

class IniFile;

// The serial line settings as the operator chooses them and the settings file keeps them: the
// texts of the list items of the connection dialog, in the section "Connection".
struct ConnectionSettings
{
    QString ComPort = QStringLiteral("COM1");
    QString BaudRate = QStringLiteral("19200");
    QString DataBits = QStringLiteral("8");
    QString StopBits = QStringLiteral("1");
    QString Parity = QStringLiteral("None");
    QString FlowControl = QStringLiteral("None");

    static inline const QString Section = QStringLiteral("Connection");

    static QStringList comPortItems(); // "COM1" to "COM16"
    static QStringList baudRateItems();
    static QStringList dataBitsItems();
    static QStringList stopBitsItems();
    static QStringList parityItems();
    static QStringList flowControlItems();

    // The port's settings changed by these texts. Each text is compared exactly with the texts
    // of its setting; one that matches none (an empty one included) leaves that setting as the
    // port had it. The port name is always taken.
    LineSettings applyTo(LineSettings port) const;

    // Reads DataBits, StopBits, Parity, FlowControl, BaudRate and COMPort in this order. A
    // missing key gives its default; a key present with an empty value gives the empty text.
    static ConnectionSettings read(const IniFile& file);
    // Writes COMPort, BaudRate, DataBits, StopBits, Parity and FlowControl, each at once.
    void write(IniFile& file) const;

    bool operator==(const ConnectionSettings& other) const;
    bool operator!=(const ConnectionSettings& other) const { return !(*this == other); }
};
