// Fuzz target over the settings file reader. Each input is the bytes of one settings file. It is
// read as the program reads it at start (the operator switches of "Params", the line settings of
// "Connection" applied to a port), then a copy is written one key and read back: the key must
// give what was written and every other key the program reads must keep its value.

#include "fuzz/FuzzTargets.h"

#include "app/IniFile.h"
#include "app/OperatorSettings.h"
#include "scale/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Workspace
{
    QTemporaryDir dir {QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/scales-fuzz-XXXXXX") : QString()};
    QString readPath = dir.filePath(QStringLiteral("scales.ini"));
    QString writePath = dir.filePath(QStringLiteral("copy.ini"));
};

void writeFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        FuzzTargets::fuzzFailure("cannot write the input file");
}

// Everything the program reads from the file, as one list of texts; the port name comes first,
// as read and as applied to a port.
QStringList readAll(const IniFile& file)
{
    const ConnectionSettings connection = ConnectionSettings::read(file);
    const LineSettings line = connection.applyTo(LineSettings {});
    QStringList seen {connection.ComPort, line.portName};
    seen << connection.BaudRate << connection.DataBits << connection.StopBits << connection.Parity
         << connection.FlowControl;
    for (const int setting :
         {int(line.baudRate), int(line.dataBits), int(line.stopBits), int(line.parity), int(line.flowControl)})
        seen << QString::number(setting);
    const OperatorSettings params = OperatorSettings::read(file);
    for (const bool flag : {params.SoundOn, params.EditProductAllowed, params.EditWeightAllowed, params.EditCOMAllowed})
        seen << QString::number(flag);
    // The texts as written, so that a write elsewhere that changes Sound=2 to Sound=3 is caught too.
    for (const QString& key : OperatorSettings::keys())
        seen << file.readString(OperatorSettings::Section, key, QStringLiteral("(missing)"));
    return seen;
}

} // namespace

int FuzzTargets::settingsFile(const std::uint8_t* data, std::size_t size)
{
    static Workspace w; // removes its folder at exit
    writeFile(w.readPath, data, size);
    const QStringList before = readAll(IniFile(w.readPath));

    writeFile(w.writePath, data, size);
    IniFile copy(w.writePath);
    const QString section = ConnectionSettings::Section;
    const QString port = QStringLiteral("/dev/ttyUSB0");
    copy.writeString(section, QStringLiteral("COMPort"), port);
    if (copy.readString(section, QStringLiteral("COMPort"), QString()) != port)
        FuzzTargets::fuzzFailure("a written key reads back another value");
    QStringList expected = before;
    expected[0] = port;
    expected[1] = port;
    if (readAll(copy) != expected)
        FuzzTargets::fuzzFailure("writing one key changed another");
    return 0;
}
