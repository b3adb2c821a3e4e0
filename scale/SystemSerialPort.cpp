#include "scale/SystemSerialPort.h"

#include "app/AppError.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The system's error number for a failed open. QSerialPort reports only a category, so the
// device is opened once more by hand to learn what the system says about it.
int openErrorNumber(const QString& path, QSerialPort::SerialPortError error)
{
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const bool terminal = ::isatty(fd);
    ::close(fd);
    if (!terminal)
        return ENOTTY;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return EBUSY; // held by another program
    case QSerialPort::UnsupportedOperationError:
        return EINVAL; // a line setting this device cannot take
    default:
        return EIO;
    }
#else
    Q_UNUSED(path);
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return 2; // ERROR_FILE_NOT_FOUND
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return 5; // ERROR_ACCESS_DENIED
    case QSerialPort::UnsupportedOperationError:
        return 87; // ERROR_INVALID_PARAMETER
    default:
        return 31; // ERROR_GEN_FAILURE
    }
#endif
}

} // namespace

SystemSerialPort::SystemSerialPort(QObject* parent) : SerialPort(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::bytesArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SystemSerialPort::onErrorOccurred);
}

SystemSerialPort::~SystemSerialPort()
{
    m_port.close();
}

QString SystemSerialPort::devicePath(const QString& portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]?)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(portName);
    if (match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (number <= 16)
            return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    }
    return portName;
#endif
}

void SystemSerialPort::open(const LineSettings& settings)
{
    close();
    m_settings = settings;
    const QString path = devicePath(settings.portName);
    m_port.setPortName(path);
    m_port.setBaudRate(settings.baudRate);
    m_port.setDataBits(settings.dataBits);
    m_port.setStopBits(settings.stopBits);
    m_port.setParity(settings.parity);
    m_port.setFlowControl(settings.flowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const int code = openErrorNumber(path, m_port.error());
        m_port.clearError();
        throw AppError(QStringLiteral("Unable to open com port (win error code: %1)").arg(code));
    }
    // DTR stays inactive; RTS is driven by the handshake only with hardware flow control.
    m_port.setDataTerminalReady(false);
    if (settings.flowControl != QSerialPort::HardwareControl)
        m_port.setRequestToSend(false);
    m_port.clearError();
}

void SystemSerialPort::close()
{
    m_failure.clear();
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

bool SystemSerialPort::isOpen() const
{
    return m_port.isOpen();
}

void SystemSerialPort::write(const QByteArray& bytes)
{
    if (!m_port.isOpen())
        throw AppError(QStringLiteral("COM-порт не открыт."));
    if (m_port.write(bytes) != bytes.size())
        throw AppError(QStringLiteral("Ошибка записи в COM-порт: %1").arg(m_port.errorString()));
    // 100 ms per byte plus one second, as the line settings allow for a slow handshake.
    const int timeout = 100 * int(bytes.size()) + 1000;
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(timeout)) {
            if (!m_port.isOpen())
                break;
            const QString reason = m_port.errorString();
            m_port.clear(QSerialPort::Output);
            m_port.clearError();
            throw AppError(QStringLiteral("Ошибка записи в COM-порт: %1").arg(reason));
        }
    }
}

qint64 SystemSerialPort::bytesWaiting() const
{
    return m_port.isOpen() ? m_port.bytesAvailable() : 0;
}

QByteArray SystemSerialPort::read(qint64 maxBytes)
{
    if (!m_port.isOpen())
        return {};
    return m_port.read(maxBytes);
}

void SystemSerialPort::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
}

void SystemSerialPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError)
        return;
    if (!m_port.isOpen())
        return;
    // Once the device is gone QSerialPort repeats the error in a tight loop until the port is
    // closed, so close it at the first one and let the asking window tell the operator.
    m_port.close();
    m_port.clearError();
    m_failure = QStringLiteral("Устройство COM-порта %1 отключено. Проверьте подключение весов к компьютеру.")
                    .arg(m_settings.portName);
    emit failed(m_failure);
}
