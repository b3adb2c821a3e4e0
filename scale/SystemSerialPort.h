#pragma once

#include "scale/SerialPort.h"

#include <QSerialPort>

// The serial port of the machine through QSerialPort. "COM1".."COM16" name /dev/ttyS0../dev/ttyS15;
// any other text is used as the device path, so /dev/ttyUSB0, a /dev/serial/by-id name or a
// pseudo-terminal works.
class SystemSerialPort : public SerialPort
{
    Q_OBJECT
public:
    explicit SystemSerialPort(QObject* parent = nullptr);
    ~SystemSerialPort() override;

    // The device path a port name stands for on this system.
    static QString devicePath(const QString& portName);

    LineSettings lineSettings() const override { return m_settings; }
    void open(const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray& bytes) override;
    qint64 bytesWaiting() const override;
    QByteArray read(qint64 maxBytes) override;
    void discardInput() override;
    QString failure() const override { return m_failure; }

private:
    void onErrorOccurred(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    LineSettings m_settings;
    QString m_failure;
};
