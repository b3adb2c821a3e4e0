/*
 * Turns the operator's serial-line texts into port settings and offers the lists of texts the
 * connection dialog chooses from. The item lists and the texts compared in applyTo are the same
 * literals, so each item chosen from a list maps to a setting. Adding an item to a list needs a
 * matching branch in applyTo, or choosing it leaves that setting as the port had it.
 */
#include "scale/ConnectionSettings.h"

// The loop bound fixes sixteen items, built as "COM" and the number, so i = 3 gives "COM3". Only
// these names are offered, though applyTo takes any name.
QStringList ConnectionSettings::comPortItems()
{
    QStringList items;
    for (int i = 1; i <= 16; ++i)
        items << QStringLiteral("COM%1").arg(i);
    return items;
}

QStringList ConnectionSettings::baudRateItems()
{
    // Only three rates are offered. "115200" read from the settings file matches no branch in
    // applyTo, so the port keeps its current rate.
    return {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")};
}

QStringList ConnectionSettings::dataBitsItems()
{
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList ConnectionSettings::stopBitsItems()
{
    // The comparison is exact, so "1,5" would not select OneAndHalfStop.
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList ConnectionSettings::parityItems()
{
    return {QStringLiteral("None"),
            QStringLiteral("Odd"),
            QStringLiteral("Even"),
            QStringLiteral("Mark"),
            QStringLiteral("Space")};
}

QStringList ConnectionSettings::flowControlItems()
{
    return {QStringLiteral("None"), QStringLiteral("Hardware"), QStringLiteral("Software")};
}

// The port arrives by value and is changed only where a text matches. For example, BaudRate "9600"
// and DataBits "x" give a rate of 9600 and the port's previous data bits.
LineSettings ConnectionSettings::applyTo(LineSettings port) const
{
    port.portName = ComPort;

    if (BaudRate == QLatin1String("4800"))
        port.baudRate = 4800;
    else if (BaudRate == QLatin1String("9600"))
        port.baudRate = 9600;
    else if (BaudRate == QLatin1String("19200"))
        port.baudRate = 19200;

    if (DataBits == QLatin1String("5"))
        port.dataBits = QSerialPort::Data5;
    else if (DataBits == QLatin1String("6"))
        port.dataBits = QSerialPort::Data6;
    else if (DataBits == QLatin1String("7"))
        port.dataBits = QSerialPort::Data7;
    else if (DataBits == QLatin1String("8"))
        port.dataBits = QSerialPort::Data8;

    if (StopBits == QLatin1String("1"))
        port.stopBits = QSerialPort::OneStop;
    else if (StopBits == QLatin1String("1.5"))
        port.stopBits = QSerialPort::OneAndHalfStop;
    else if (StopBits == QLatin1String("2"))
        port.stopBits = QSerialPort::TwoStop;

    if (Parity == QLatin1String("None"))
        port.parity = QSerialPort::NoParity;
    else if (Parity == QLatin1String("Odd"))
        port.parity = QSerialPort::OddParity;
    else if (Parity == QLatin1String("Even"))
        port.parity = QSerialPort::EvenParity;
    else if (Parity == QLatin1String("Mark"))
        port.parity = QSerialPort::MarkParity;
    else if (Parity == QLatin1String("Space"))
        port.parity = QSerialPort::SpaceParity;

    // The texts are distinct, so the order of these checks does not change the result.
    if (FlowControl == QLatin1String("Hardware"))
        port.flowControl = QSerialPort::HardwareControl;
    else if (FlowControl == QLatin1String("Software"))
        port.flowControl = QSerialPort::SoftwareControl;
    else if (FlowControl == QLatin1String("None"))
        port.flowControl = QSerialPort::NoFlowControl;

    return port;
}

// Compares the six texts, not the settings they produce. Two values whose unmatched texts differ
// are unequal, even though applyTo gives the same port settings for both.
bool ConnectionSettings::operator==(const ConnectionSettings& other) const
{
    return ComPort == other.ComPort && BaudRate == other.BaudRate && DataBits == other.DataBits
           && StopBits == other.StopBits && Parity == other.Parity && FlowControl == other.FlowControl;
}
