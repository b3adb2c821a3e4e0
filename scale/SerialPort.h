#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The line settings a serial port is opened with. Before anything is applied a port holds
// COM1, 19200 baud, 8 data bits, 1 stop bit, no parity and no flow control.
struct LineSettings
{
    QString portName = QStringLiteral("COM1");
    qint32 baudRate = 19200;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};

// The serial port as the scale link needs it. Everything runs on the user-interface thread:
// bytesArrived() is emitted there when bytes are waiting, and the link reads them itself.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The settings of the last open() (or the initial ones); kept when an open fails, so
    // a later change of one setting starts from what the port last had.
    virtual LineSettings lineSettings() const = 0;
    // Closes the port first when it is open. Throws AppError
    // "Unable to open com port (win error code: N)" when the device cannot be opened,
    // N being the system's error number.
    virtual void open(const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes all bytes and waits until they are written. Throws AppError on failure.
    virtual void write(const QByteArray& bytes) = 0;
    virtual qint64 bytesWaiting() const = 0;
    virtual QByteArray read(qint64 maxBytes) = 0;
    // Drops the bytes waiting in the receive buffer; nothing happens when the port is closed.
    virtual void discardInput() = 0;
    // Why the port closed itself (the device vanished while open); empty after open() and close().
    virtual QString failure() const = 0;

signals:
    void bytesArrived();
    // The port closed itself because the device failed or vanished; the text says so.
    void failed(const QString& message);
};
