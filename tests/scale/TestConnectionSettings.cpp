/*
 * Checks how ConnectionSettings moves between the [Connection] section of an ini file, Qt serial
 * line settings and an open port. Each test starts from a scales.ini that does not exist yet, and
 * may write raw bytes into it first. read() fills defaults for absent keys, write() adds six keys
 * beside the other sections, and applyTo() turns the stored texts into QSerialPort values. The
 * last two tests go one step further: FrameExchange opens a port, either the simulator's device or
 * a missing one, straight from the file.
 */
#include "app/AppError.h"
#include "app/IniFile.h"
#include "scale/ConnectionSettings.h"
#include "scale/FrameExchange.h"
#include "tests/common/FileBytes.h"
#include "tools/scale-sim/ScaleSimulator.h"

#include <QTemporaryDir>
#include <QTest>

class TestConnectionSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so no row sees a file left by an earlier
    // one.
    void init();
    void defaultsWithoutFile();
    void storedValuesAreReadAsTheyStand_data();
    void storedValuesAreReadAsTheyStand();
    void writeStoresSixKeys();
    void texts_data();
    void texts();
    void openPortFromSettings();
    void openPortFromSettingsFailure();

private:
    // All tests share this one path. It sits inside the member temporary directory, which is
    // created once for the test object and removed with it.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("scales.ini")); }
    QTemporaryDir m_dir;
};

void TestConnectionSettings::init()
{
    QFile::remove(iniPath());
}

void TestConnectionSettings::defaultsWithoutFile()
{
    // The ini file does not exist here, so every field comes from read()'s defaults.
    const ConnectionSettings s = ConnectionSettings::read(IniFile(iniPath()));
    QCOMPARE(s.ComPort, QStringLiteral("COM1"));
    QCOMPARE(s.BaudRate, QStringLiteral("19200"));
    QCOMPARE(s.DataBits, QStringLiteral("8"));
    QCOMPARE(s.StopBits, QStringLiteral("1"));
    QCOMPARE(s.Parity, QStringLiteral("None"));
    QCOMPARE(s.FlowControl, QStringLiteral("None"));
    // The default-constructed settings hold the same six defaults, so the two ways of getting
    // defaults must agree.
    QVERIFY(s == ConnectionSettings());
    QVERIFY(!QFile::exists(iniPath())); // reading creates nothing
}

void TestConnectionSettings::storedValuesAreReadAsTheyStand_data()
{
    QTest::addColumn<QByteArray>("file");
    // The order of the list matches the QStringList built from the six fields in the test body.
    QTest::addColumn<QStringList>("expected"); // port, baud, data, stop, parity, flow
    QTest::newRow("all keys") << QByteArray("[Connection]\r\nCOMPort=COM3\r\nBaudRate=9600\r\nDataBits=7\r\n"
                                            "StopBits=1.5\r\nParity=Even\r\nFlowControl=Hardware\r\n")
                              << QStringList {"COM3", "9600", "7", "1.5", "Even", "Hardware"};
    QTest::newRow("missing keys give defaults")
        << QByteArray("[Connection]\r\nBaudRate=4800\r\n") << QStringList {"COM1", "4800", "8", "1", "None", "None"};
    // A key that is present but empty is kept as an empty text. Only a missing key falls back to
    // its default.
    QTest::newRow("empty values stay empty")
        << QByteArray("[Connection]\r\nCOMPort=\r\nParity=\r\n") << QStringList {"", "19200", "8", "1", "", "None"};
    QTest::newRow("a rate typed by hand")
        << QByteArray("[Connection]\r\nBaudRate=38400\r\n") << QStringList {"COM1", "38400", "8", "1", "None", "None"};
    // Uses bare LF line endings, so read() must accept them as well as CR LF.
    QTest::newRow("device path") << QByteArray("[Connection]\nCOMPort=/dev/ttyUSB0\n")
                                 << QStringList {"/dev/ttyUSB0", "19200", "8", "1", "None", "None"};
    // Keys outside [Connection] are ignored, even when they have the same name.
    QTest::newRow("other section only") << QByteArray("[Params]\r\nCOMPort=COM9\r\n")
                                        << QStringList {"COM1", "19200", "8", "1", "None", "None"};
}

void TestConnectionSettings::storedValuesAreReadAsTheyStand()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    writeFileBytes(iniPath(), file);
    const ConnectionSettings s = ConnectionSettings::read(IniFile(iniPath()));
    QCOMPARE((QStringList {s.ComPort, s.BaudRate, s.DataBits, s.StopBits, s.Parity, s.FlowControl}), expected);
}

void TestConnectionSettings::writeStoresSixKeys()
{
    // The file already holds a [Params] section, so the test can check that write() leaves other
    // sections in place.
    writeFileBytes(iniPath(), "[Params]\r\nSound=1\r\n");
    ConnectionSettings s;
    s.ComPort = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    s.BaudRate = QString(); // a list with no selection writes an empty text
    s.DataBits = QStringLiteral("7");
    s.StopBits = QStringLiteral("2");
    s.Parity = QStringLiteral("Odd");
    s.FlowControl = QStringLiteral("Software");
    IniFile file(iniPath());
    s.write(file);
    // Reads back through the same IniFile object, so a round trip must give equal settings,
    // including the empty BaudRate.
    QVERIFY(ConnectionSettings::read(file) == s);
    QCOMPARE(file.readString(QStringLiteral("Params"), QStringLiteral("Sound"), QString()), QStringLiteral("1"));
    const QByteArray bytes = readFileBytes(iniPath());
    // Checks the raw bytes for each key=value pair, so each value must be written exactly as
    // given; the empty baud rate appears as "BaudRate=".
    for (const char* line : {"COMPort=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
                             "BaudRate=",
                             "DataBits=7",
                             "StopBits=2",
                             "Parity=Odd",
                             "FlowControl=Software"})
        QVERIFY2(bytes.contains(line), line);
    QVERIFY(bytes.contains("[Connection]"));
}

void TestConnectionSettings::texts_data()
{
    // The list order is baud, data, stop, parity, flow, and the five int columns follow that same
    // order.
    QTest::addColumn<QStringList>("texts"); // baud, data, stop, parity, flow
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flow");
    QTest::newRow("standard") << QStringList {"19200", "8", "1", "None", "None"} << 19200 << int(QSerialPort::Data8)
                              << int(QSerialPort::OneStop) << int(QSerialPort::NoParity)
                              << int(QSerialPort::NoFlowControl);
    QTest::newRow("4800 5 1.5 Mark Hardware")
        << QStringList {"4800", "5", "1.5", "Mark", "Hardware"} << 4800 << int(QSerialPort::Data5)
        << int(QSerialPort::OneAndHalfStop) << int(QSerialPort::MarkParity) << int(QSerialPort::HardwareControl);
    QTest::newRow("9600 6 2 Space Software")
        << QStringList {"9600", "6", "2", "Space", "Software"} << 9600 << int(QSerialPort::Data6)
        << int(QSerialPort::TwoStop) << int(QSerialPort::SpaceParity) << int(QSerialPort::SoftwareControl);
    QTest::newRow("Odd") << QStringList {"19200", "7", "1", "Odd", "None"} << 19200 << int(QSerialPort::Data7)
                         << int(QSerialPort::OneStop) << int(QSerialPort::OddParity) << int(QSerialPort::NoFlowControl);
    // Texts that match nothing leave the port's own settings (here 2400, 7, 2, Even, Software).
    QTest::newRow("unmatched: all kept") << QStringList {"38400", "9", "1,5", "even", ""} << 2400
                                         << int(QSerialPort::Data7) << int(QSerialPort::TwoStop)
                                         << int(QSerialPort::EvenParity) << int(QSerialPort::SoftwareControl);
}

void TestConnectionSettings::texts()
{
    QFETCH(QStringList, texts);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(int, flow);
    // The starting line settings differ from every expected value in the matched rows, so a field
    // that applyTo() failed to set would show up.
    LineSettings before;
    before.portName = QStringLiteral("old");
    before.baudRate = 2400;
    before.dataBits = QSerialPort::Data7;
    before.stopBits = QSerialPort::TwoStop;
    before.parity = QSerialPort::EvenParity;
    before.flowControl = QSerialPort::SoftwareControl;
    ConnectionSettings s;
    s.ComPort = QStringLiteral("COM2");
    s.BaudRate = texts[0];
    s.DataBits = texts[1];
    s.StopBits = texts[2];
    s.Parity = texts[3];
    s.FlowControl = texts[4];
    // The port name is always replaced, while each other field changes only when its text matches
    // a known value.
    const LineSettings after = s.applyTo(before);
    QCOMPARE(after.portName, QStringLiteral("COM2"));
    QCOMPARE(after.baudRate, baud);
    QCOMPARE(int(after.dataBits), dataBits);
    QCOMPARE(int(after.stopBits), stopBits);
    QCOMPARE(int(after.parity), parity);
    QCOMPARE(int(after.flowControl), flow);
}

void TestConnectionSettings::openPortFromSettings()
{
    ScaleSimulator sim;
    QVERIFY(sim.Start());
    FrameExchange exchange;
    // An unknown rate typed by hand leaves the port at the rate it had, and it still opens.
    writeFileBytes(iniPath(),
                   QStringLiteral("[Connection]\r\nCOMPort=%1\r\nBaudRate=38400\r\nDataBits=7\r\n")
                       .arg(sim.DevicePath())
                       .toUtf8());
    // The settings name no stop bits, parity or flow control, so the defaults 1, None and None
    // apply. DataBits=7 matches and is used, while the baud rate stays at the port's own 19200.
    exchange.OpenPortFromSettings(IniFile(iniPath()));
    QVERIFY(exchange.comWeights().isOpen());
    const LineSettings s = exchange.comWeights().lineSettings();
    QCOMPARE(s.portName, sim.DevicePath());
    QCOMPARE(s.baudRate, 19200);
    QCOMPARE(s.dataBits, QSerialPort::Data7);
    QCOMPARE(s.stopBits, QSerialPort::OneStop);
    QCOMPARE(s.parity, QSerialPort::NoParity);
    QCOMPARE(s.flowControl, QSerialPort::NoFlowControl);
}

void TestConnectionSettings::openPortFromSettingsFailure()
{
    // Only the port name is given, and it names a path that does not exist.
    writeFileBytes(iniPath(), "[Connection]\r\nCOMPort=/nonexistent/ttyACM7\r\n");
    FrameExchange exchange;
    try {
        exchange.OpenPortFromSettings(IniFile(iniPath()));
        QFAIL("opened a port that does not exist");
    } catch (const AppError& e) {
        // The message text must match exactly, error code included.
        QCOMPARE(e.message(), QStringLiteral("Unable to open com port (win error code: 2)"));
    }
    // A failed open must leave the port closed, not half set up.
    QVERIFY(!exchange.comWeights().isOpen());
}

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "TestConnectionSettings.moc"
