/*
 * Tests the port settings dialog through its widgets. The areas covered are its captions and
 * lists, how port items are built from device paths, how stored values are read back from an INI
 * file in a temporary folder, saving only through the default button, and model detection against
 * the scale simulator. For each test, init builds a fresh settings object, operator switches,
 * frame exchange, simulator and dialog. The first three are wired through one AppContext, and the
 * dialog is built from it last. cleanup tears them down, dialog first. MsgBox records are drained
 * at both ends, so each test counts only the boxes raised by its own steps.
 */
#include "app/AppContext.h"
#include "app/IniFile.h"
#include "app/MsgBox.h"
#include "app/OperatorSettings.h"
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "scale/fConnection.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/common/FileBytes.h"
#include "tools/scale-sim/ScaleSimulator.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Gathers the item texts in index order so whole lists can be compared with one QCOMPARE; an empty
// box gives an empty list.
QStringList itemsOf(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

} // namespace

// The connection dialog as the operator uses it, under the offscreen platform, with the
// simulated scale on a real pseudo-terminal.
class TestConnectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionAndLists();
    void portItems();
    void usbSerialDevices();
    void typedPathIsDetectedSavedAndUsed();
    void showsDefaultsWithoutSettingsFile();
    void showsStoredValues();
    void enablingFollowsEditCOMAllowed_data();
    void enablingFollowsEditCOMAllowed();
    void standardSettings();
    void detection_data();
    void detection();
    void detectionWithPortThatCannotOpen();
    void savingOnOkOnly();
    void closingDuringDetection();
    void unwritableSettingsFileKeepsDialogOpen();
    void longMessageShownWhole_data();
    void longMessageShownWhole();

private:
    void writeSettings(const QByteArray& connectionSection);
    void showDialog();
    void closeWith(QPushButton* button);

    // One temporary folder serves every test of the object; init removes the settings file inside
    // it, so no test inherits another's file.
    QTemporaryDir m_dir;
    QString m_iniPath;
    // Held by pointer so init can rebuild it for each test while m_context keeps only the raw
    // address.
    std::unique_ptr<IniFile> m_settings;
    OperatorSettings m_operator;
    std::unique_ptr<FrameExchange> m_exchange;
    // Holds raw pointers to the settings, operator switches and exchange. The last test shows the
    // dialog sees later changes to SettingsFile, so re-pointing it takes effect without rebuilding
    // the dialog.
    AppContext m_context;
    std::unique_ptr<ScaleSimulator> m_sim;
    // Built from m_context, so it must be created after the context is filled and destroyed before
    // what the context points to.
    std::unique_ptr<TfrmConnection> m_dialog;
};

void TestConnectionDialog::init()
{
    m_iniPath = m_dir.filePath(QStringLiteral("scales.ini"));
    // Removing the file before IniFile is built lets a test start with no file at all, as
    // showsDefaultsWithoutSettingsFile needs; writeSettings replaces it otherwise.
    QFile::remove(m_iniPath);
    m_settings = std::make_unique<IniFile>(m_iniPath);
    m_operator = OperatorSettings();
    m_operator.EditCOMAllowed = true;
    m_exchange = std::make_unique<FrameExchange>();
    m_context = AppContext();
    m_context.SettingsFile = m_settings.get();
    m_context.operatorSettings = &m_operator;
    m_context.exchange = m_exchange.get();
    m_sim = std::make_unique<ScaleSimulator>();
    // A simulator that fails to start fails init, and QtTest then skips the test function.
    QVERIFY(m_sim->Start());
    m_dialog = std::make_unique<TfrmConnection>(m_context);
    // Drops box records left by earlier tests.
    MsgBox::takeRecords();
}

void TestConnectionDialog::cleanup()
{
    // A dialog left open by a failed check is closed through its reject path before it is
    // destroyed.
    if (m_dialog && m_dialog->isVisible())
        m_dialog->reject();
    // The dialog goes before the exchange and settings it reaches through the context, and the
    // simulator outlives the exchange whose port points at its terminal.
    m_dialog.reset();
    m_exchange.reset();
    m_sim.reset();
    m_settings.reset();
    MsgBox::takeRecords();
}

void TestConnectionDialog::writeSettings(const QByteArray& connectionSection)
{
    // Replaces the whole file; callers pass only key lines, each ending in CRLF like the header.
    writeFileBytes(m_iniPath, "[Connection]\r\n" + connectionSection);
}

// One message long enough to wrap over several lines, and one holding a device path with no
// spaces, which word wrap cannot split.
void TestConnectionDialog::longMessageShownWhole_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("sentence") << QStringLiteral(
        "Нет ответа. Проверьте подключение весов к компьютеру и настройки порта: скорость, биты данных, "
        "стоповые биты, четность и управление потоком.");
    QTest::newRow("long device path") << QStringLiteral(
        "Устройство COM-порта /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 отключено. "
        "Проверьте подключение весов к компьютеру.");
}

// The message under the model box is read whole: the dialog grows to its lines, or the part
// shown is marked cut and the whole text is the label's hint.
void TestConnectionDialog::longMessageShownWhole()
{
    QFETCH(QString, message);
    showDialog();
    // Fed straight in with the reply handler's code, payload and error shape, so no scale is
    // involved; the text arrives as the error.
    m_dialog->ShowModelReply(0, QByteArray(), message);
    // Lets the resulting layout and resize take effect before the label is measured.
    QApplication::processEvents();
    QLabel* label = m_dialog->lblMessage;
    const QRect room = label->contentsRect();
    // The text size under word wrap, bounded by the label's content area; a result wider or taller
    // than that area means some text is cut off.
    const QRect needed =
        label->fontMetrics().boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 needed, %3x%4 shown")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
    // A shortened text must end with the ellipsis character U+2026 and carry the full message as
    // its tooltip.
    if (label->text() != message) {
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QCOMPARE(label->toolTip(), message);
    }
    closeWith(m_dialog->cxButton4);
}

void TestConnectionDialog::showDialog()
{
    // open() shows the dialog without blocking, unlike exec(), so the test keeps driving it;
    // waiting for exposure makes clicks and sizes real. A failed check here ends only this helper,
    // and the calling test goes on.
    m_dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestConnectionDialog::closeWith(QPushButton* button)
{
    // Closing may pass through the event loop, so QTRY_VERIFY polls, by default for up to five
    // seconds.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!m_dialog->isVisible());
}

void TestConnectionDialog::captionAndLists()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Подключение"));
    // Only the first sixteen items are fixed; the items after them come from the serial devices
    // found on the machine running the test.
    QCOMPARE(itemsOf(m_dialog->cbbComPort).mid(0, 16),
             (QStringList {"COM1",
                           "COM2",
                           "COM3",
                           "COM4",
                           "COM5",
                           "COM6",
                           "COM7",
                           "COM8",
                           "COM9",
                           "COM10",
                           "COM11",
                           "COM12",
                           "COM13",
                           "COM14",
                           "COM15",
                           "COM16"}));
    QCOMPARE(itemsOf(m_dialog->cbbBaudRate), (QStringList {"4800", "9600", "19200"}));
    QCOMPARE(itemsOf(m_dialog->cbbDatabits), (QStringList {"5", "6", "7", "8"}));
    QCOMPARE(itemsOf(m_dialog->cbbStopbits), (QStringList {"1", "1.5", "2"}));
    QCOMPARE(itemsOf(m_dialog->cbbParity), (QStringList {"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(itemsOf(m_dialog->cbbFlowControl), (QStringList {"None", "Hardware", "Software"}));
    for (QComboBox* list : m_dialog->findChildren<QComboBox*>()) {
        // The port box also takes a typed device path; the others only their own items.
        QCOMPARE(list->isEditable(), list == m_dialog->cbbComPort);
    }
    QCOMPARE(m_dialog->btnFindWeight->text(), QStringLiteral("Определение модели весов"));
    QCOMPARE(m_dialog->btnStandart->text(), QStringLiteral("Стандартные"));
    QCOMPARE(m_dialog->btnSave->text(), QStringLiteral("Сохранить"));
    QCOMPARE(m_dialog->cxButton4->text(), QStringLiteral("Отменить"));
    // Being the default button is what lets Return save in savingOnOkOnly.
    QVERIFY(m_dialog->btnSave->isDefault());
    QCOMPARE(m_dialog->lblMessage->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(m_dialog->lblMessage->font().bold());

    // Esc cancels.
    showDialog();
    // Esc on a QDialog goes through reject(), so the result is Rejected.
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
}

void TestConnectionDialog::portItems()
{
    // The input holds a repeated ttyUSB0 and an empty path. The map gives ttyUSB0 a stable name.
    const QStringList items = TfrmConnection::portItemsFrom(
        {QStringLiteral("/dev/ttyUSB0"),
         QStringLiteral("/dev/ttyS3"),
         QStringLiteral("/dev/ttyACM0"),
         QStringLiteral("/dev/ttyS20"),
         QStringLiteral("/dev/ttyUSB0"),
         QString()},
        {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0")}});
    // The fixed COM names come first, matching ConnectionSettings::comPortItems().
    QCOMPARE(items.mid(0, 16), ConnectionSettings::comPortItems());
    // ttyS3 is COM4 already; a device with a stable name is offered by it; each device once.
    QCOMPARE(items.mid(16),
             (QStringList {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "/dev/ttyACM0", "/dev/ttyS20"}));
}

void TestConnectionDialog::usbSerialDevices()
{
    // A device folder as the system has it, with files standing in for the device nodes.
    QTemporaryDir dev;
    // Files created out of order, plus names that do not start with ttyUSB or ttyACM.
    for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "tty0", "usbmon0", "ttyACM10"}) {
        // Opening for writing creates an empty file; QFile closes it when it leaves scope.
        QFile node(dev.filePath(QLatin1String(name)));
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dev.path()).mkdir(QStringLiteral("ttyUSB9"))); // a folder is no device
    const QStringList found = TfrmConnection::usbSerialDevices(dev.path());
    // Only the ttyACM and ttyUSB files are kept, as full paths in name order, so ttyACM10 follows
    // ttyACM0. ttyS0, tty0 and usbmon0 are left out.
    QCOMPARE(found,
             (QStringList {
                 dev.filePath("ttyACM0"), dev.filePath("ttyACM10"), dev.filePath("ttyUSB0"), dev.filePath("ttyUSB1")}));
    // Offered after the COM names, each once.
    const QStringList items = TfrmConnection::portItemsFrom(found + found, {});
    QCOMPARE(items.mid(16), found);
}

void TestConnectionDialog::typedPathIsDetectedSavedAndUsed()
{
    writeSettings("COMPort=COM3\r\n");
    showDialog();
    QCOMPARE(m_dialog->cbbComPort->currentText(), QStringLiteral("COM3"));
    // The operator types the simulator's pseudo-terminal, a path no list offers.
    QLineEdit* edit = m_dialog->cbbComPort->lineEdit();
    QVERIFY(edit);
    edit->selectAll();
    // selectAll makes the typed text replace COM3, and the leading space checks that the selection
    // is read trimmed.
    QTest::keyClicks(edit, QStringLiteral(" ") + m_sim->DevicePath());
    QCOMPARE(m_dialog->cbbComPort->currentText(), QStringLiteral(" ") + m_sim->DevicePath());
    QCOMPARE(m_dialog->cbbComPort->toolTip(), m_dialog->cbbComPort->currentText()); // shown whole
    // Worked case: the box shows " /dev/…" with the space, and selectedSettings gives the path
    // without it.
    QCOMPARE(m_dialog->selectedSettings().ComPort, m_sim->DevicePath());

    QTest::mouseClick(m_dialog->btnFindWeight, Qt::LeftButton);
    // Detection runs over the real pseudo-terminal, so the wait allows up to 5000 ms. ЛР-15.2 is
    // what the simulator answers when no command changes its model.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialog->edtWeights->text(), QStringLiteral("ЛР-15.2"), 5000);
    // A successful detection leaves the message label empty.
    QCOMPARE(m_dialog->lblMessage->text(), QString());

    QTest::mouseClick(m_dialog->btnSave, Qt::LeftButton);
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(ConnectionSettings::read(*m_settings).ComPort, m_sim->DevicePath());
    // Saving closes the port the detection opened.
    QVERIFY(!m_exchange->comWeights().isOpen());

    // The weighing windows open the port from the file: the typed path is the one used.
    const int before = m_sim->Model().Requests[1];
    // The port is opened from the saved file, not from the dialog, so a reply reaching the
    // simulator shows the typed path was stored and usable.
    m_exchange->OpenPortFromSettings(*m_settings);
    QVERIFY(m_exchange->comWeights().isOpen());
    m_exchange->SetExchangeMode(FrameExchange::ConnectionDialog);
    m_exchange->SendFrame(ScaleCommands::modelQueryRequest());
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->Model().Requests[1], before + 1, 5000);
    // Returns the exchange to no mode and a closed port before the dialog is shown again.
    m_exchange->SetExchangeMode(FrameExchange::Nobody);
    m_exchange->closePort();

    // Shown again, the saved path is offered and chosen.
    showDialog();
    // The saved path is both selected and offered as an item, though no device list contains it.
    QCOMPARE(m_dialog->cbbComPort->currentText(), m_sim->DevicePath());
    QVERIFY(itemsOf(m_dialog->cbbComPort).contains(m_sim->DevicePath()));
}

void TestConnectionDialog::showsDefaultsWithoutSettingsFile()
{
    showDialog();
    // With no file, every field equals a default-built ConnectionSettings, whose port is COM1.
    QCOMPARE(m_dialog->selectedSettings().ComPort, QStringLiteral("COM1"));
    QVERIFY(m_dialog->selectedSettings() == ConnectionSettings());
    closeWith(m_dialog->cxButton4);
    // Cancel with no file leaves none behind.
    QVERIFY(!QFile::exists(m_iniPath));
}

void TestConnectionDialog::showsStoredValues()
{
    writeSettings(QStringLiteral("COMPort=%1\r\nBaudRate=38400\r\nDataBits=7\r\nStopBits=1.5\r\nParity=Mark\r\n"
                                 "FlowControl=Hardware\r\n")
                      .arg(m_sim->DevicePath())
                      .toUtf8());
    showDialog();
    // A device path that is not among the offered items stays offered, so saving keeps it.
    QCOMPARE(m_dialog->cbbComPort->currentText(), m_sim->DevicePath());
    // A rate typed by hand is not an item: the list shows nothing.
    QCOMPARE(m_dialog->cbbBaudRate->currentIndex(), -1);
    QCOMPARE(m_dialog->cbbBaudRate->currentText(), QString());
    QCOMPARE(m_dialog->cbbDatabits->currentText(), QStringLiteral("7"));
    QCOMPARE(m_dialog->cbbStopbits->currentText(), QStringLiteral("1.5"));
    QCOMPARE(m_dialog->cbbParity->currentText(), QStringLiteral("Mark"));
    QCOMPARE(m_dialog->cbbFlowControl->currentText(), QStringLiteral("Hardware"));
    closeWith(m_dialog->cxButton4);

    // Showing again reads the file again: the selections follow it.
    writeSettings("COMPort=COM4\r\nParity=Odd\r\n");
    // Changed by hand before reopening; the file has no DataBits, so showing resets it to the
    // default 8. The missing BaudRate likewise gives 19200.
    m_dialog->cbbDatabits->setCurrentIndex(0);
    showDialog();
    QCOMPARE(m_dialog->cbbComPort->currentText(), QStringLiteral("COM4"));
    QCOMPARE(m_dialog->cbbParity->currentText(), QStringLiteral("Odd"));
    QCOMPARE(m_dialog->cbbDatabits->currentText(), QStringLiteral("8"));
    QCOMPARE(m_dialog->cbbBaudRate->currentText(), QStringLiteral("19200"));
}

void TestConnectionDialog::enablingFollowsEditCOMAllowed_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("allowed") << true;
    QTest::newRow("not allowed") << false;
}

void TestConnectionDialog::enablingFollowsEditCOMAllowed()
{
    // The switch enables the line settings and the standard button only. Port choice, detection,
    // save and cancel stay enabled either way.
    QFETCH(bool, allowed);
    m_operator.EditCOMAllowed = allowed;
    showDialog();
    QCOMPARE(m_dialog->cbbBaudRate->isEnabled(), allowed);
    QCOMPARE(m_dialog->cbbDatabits->isEnabled(), allowed);
    QCOMPARE(m_dialog->cbbStopbits->isEnabled(), allowed);
    QCOMPARE(m_dialog->cbbParity->isEnabled(), allowed);
    QCOMPARE(m_dialog->cbbFlowControl->isEnabled(), allowed);
    QCOMPARE(m_dialog->btnStandart->isEnabled(), allowed);
    QVERIFY(m_dialog->cbbComPort->isEnabled());
    QVERIFY(m_dialog->btnFindWeight->isEnabled());
    QVERIFY(m_dialog->btnSave->isEnabled());
    QVERIFY(m_dialog->cxButton4->isEnabled());
    closeWith(m_dialog->cxButton4);

    // The switch is read at every showing.
    m_operator.EditCOMAllowed = !allowed;
    showDialog();
    QCOMPARE(m_dialog->cbbBaudRate->isEnabled(), !allowed);
    QCOMPARE(m_dialog->btnStandart->isEnabled(), !allowed);
}

// Every stored value differs from the defaults, so the standard button is seen to replace each of
// them. It changes only the selections.
void TestConnectionDialog::standardSettings()
{
    writeSettings(
        "COMPort=COM7\r\nBaudRate=4800\r\nDataBits=5\r\nStopBits=2\r\nParity=Space\r\nFlowControl=Software\r\n");
    const QByteArray before = readFileBytes(m_iniPath);
    showDialog();
    QCOMPARE(m_dialog->cbbComPort->currentText(), QStringLiteral("COM7"));
    QTest::mouseClick(m_dialog->btnStandart, Qt::LeftButton);
    QVERIFY(m_dialog->selectedSettings() == ConnectionSettings());
    QCOMPARE(readFileBytes(m_iniPath), before); // nothing saved
    QVERIFY(!m_exchange->comWeights().isOpen()); // nothing applied
}

void TestConnectionDialog::detection_data()
{
    // Each row sets simulator commands run before detection, the model text expected in the field,
    // and the message expected in the label. Success leaves the message empty, and failure leaves
    // the model empty.
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");
    QTest::newRow("ЛР-15.2") << QStringList() << QStringLiteral("ЛР-15.2") << QString();
    QTest::newRow("ЛР-300.1") << QStringList {"model 300 1"} << QStringLiteral("ЛР-300.1") << QString();
    // Together with the row above, the expected name follows the two numbers given to model, and a
    // second number of 0 still shows as .0.
    QTest::newRow("variant 0 is written") << QStringList {"model 3 0"} << QStringLiteral("ЛР-3.0") << QString();
    QTest::newRow("reply in pieces") << QStringList {"split 2 60"} << QStringLiteral("ЛР-15.2") << QString();
    // The no-reply message comes only after the exchange's 2000 ms reply timeout, within the 5000
    // ms the test waits.
    QTest::newRow("no reply") << QStringList {"silent on"} << QString()
                              << QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");
    QTest::newRow("damaged reply") << QStringList {"bad-checksum"} << QString()
                                   << QStringLiteral("Ошибка контрольной суммы");
    QTest::newRow("wrong header") << QStringList {"bad-header"} << QString() << QStringLiteral("Ошибка заголовка");
    // A reply with an unexpected code and an error reply give the same message.
    QTest::newRow("unexpected code") << QStringList {"wrong-code 129"} << QString() << QStringLiteral("Ошибка команды");
    QTest::newRow("error reply") << QStringList {"error 1"} << QString() << QStringLiteral("Ошибка команды");
    // The count in the expected message matches the number given to short.
    QTest::newRow("model reply too short")
        << QStringList {"short 2"} << QString() << QStringLiteral("Ошибка кол-ва данных 2");
}

void TestConnectionDialog::detection()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, model);
    QFETCH(QString, message);
    for (const QString& command : commands)
        QCOMPARE(m_sim->Execute(command), QString());
    writeSettings(QStringLiteral("COMPort=%1\r\n").arg(m_sim->DevicePath()).toUtf8());
    const QByteArray before = readFileBytes(m_iniPath);
    showDialog();
    // Old texts are set so the wait below can tell when a result arrives. They also show that each
    // outcome overwrites both fields, including with empty text.
    m_dialog->edtWeights->setText(QStringLiteral("старое"));
    m_dialog->lblMessage->setText(QStringLiteral("старое"));

    QTest::mouseClick(m_dialog->btnFindWeight, Qt::LeftButton);
    // Checked right after the click, before any reply: the port is opened, the mode set and the
    // timeout given without waiting on the event loop.
    QVERIFY(m_exchange->comWeights().isOpen());
    QCOMPARE(m_exchange->ExchangeMode(), 1);
    QCOMPARE(m_exchange->ReplyTimeout(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->lblMessage->text() != QStringLiteral("старое"), 5000);
    QCOMPARE(m_dialog->edtWeights->text(), model);
    QCOMPARE(m_dialog->lblMessage->text(), message);
    // Exactly one model request per click, with no retry even in the failure rows.
    QCOMPARE(m_sim->Model().Requests[1], 1);

    // Cancel: the file stays as it was, the port is closed, the link is handed to nobody.
    closeWith(m_dialog->cxButton4);
    QCOMPARE(readFileBytes(m_iniPath), before);
    QVERIFY(!m_exchange->comWeights().isOpen());
    QCOMPARE(m_exchange->ExchangeMode(), 0);

    // Shown again, it keeps the last detection.
    showDialog();
    QCOMPARE(m_dialog->edtWeights->text(), model);
    QCOMPARE(m_dialog->lblMessage->text(), message);
    // No outcome of detection raises a box; results appear only in the field and the label.
    QVERIFY(MsgBox::takeRecords().isEmpty());
}

void TestConnectionDialog::detectionWithPortThatCannotOpen()
{
    writeSettings("COMPort=/nonexistent/ttyUSB5\r\n");
    showDialog();
    // Opening fails inside the click, so the single error box is already recorded when it returns.
    QTest::mouseClick(m_dialog->btnFindWeight, Qt::LeftButton);
    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::StandardError);
    // Only the start of the text is fixed; the whole text is printed if the check fails.
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Невозможно открыть COM-порт (код ошибки: 2)")),
             qPrintable(boxes[0].text));
    // No request went out, the dialog stays open.
    QCOMPARE(m_exchange->ExchangeMode(), 0);
    // Besides mode 0, the stopped reply timer shows no request was sent or awaited.
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
    QVERIFY(m_dialog->isVisible());
}

void TestConnectionDialog::savingOnOkOnly()
{
    writeSettings("BaudRate=38400\r\n");
    showDialog();
    // On these non-editable boxes, setCurrentText selects the item with that text. The same edits
    // are repeated below because showing the dialog again rereads the file and undoes them.
    m_dialog->cbbComPort->setCurrentText(QStringLiteral("COM2"));
    m_dialog->cbbParity->setCurrentText(QStringLiteral("Even"));
    m_dialog->cbbStopbits->setCurrentText(QStringLiteral("2"));
    closeWith(m_dialog->cxButton4);
    // Cancel leaves the file byte for byte as writeSettings wrote it.
    QCOMPARE(readFileBytes(m_iniPath), QByteArray("[Connection]\r\nBaudRate=38400\r\n"));

    showDialog();
    m_dialog->cbbComPort->setCurrentText(QStringLiteral("COM2"));
    m_dialog->cbbParity->setCurrentText(QStringLiteral("Even"));
    m_dialog->cbbStopbits->setCurrentText(QStringLiteral("2"));
    QTest::keyClick(m_dialog.get(), Qt::Key_Return); // the default button
    QTRY_VERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    const ConnectionSettings saved = ConnectionSettings::read(*m_settings);
    QCOMPARE(saved.ComPort, QStringLiteral("COM2"));
    QCOMPARE(saved.BaudRate, QString()); // the empty list writes an empty text
    // Values absent from the file are saved as their defaults: DataBits 8 and FlowControl None.
    QCOMPARE(saved.DataBits, QStringLiteral("8"));
    QCOMPARE(saved.StopBits, QStringLiteral("2"));
    QCOMPARE(saved.Parity, QStringLiteral("Even"));
    QCOMPARE(saved.FlowControl, QStringLiteral("None"));
    // The empty rate is written as a key with an empty value, not left out.
    QVERIFY(readFileBytes(m_iniPath).contains("BaudRate=\r\n"));
    QVERIFY(!m_exchange->comWeights().isOpen());
}

void TestConnectionDialog::closingDuringDetection()
{
    // Set on the simulator's faults directly, the same state the silent on command sets in
    // detection.
    m_sim->faults().Silent = true;
    writeSettings(QStringLiteral("COMPort=%1\r\n").arg(m_sim->DevicePath()).toUtf8());
    showDialog();
    m_dialog->lblMessage->setText(QStringLiteral("старое"));
    QTest::mouseClick(m_dialog->btnFindWeight, Qt::LeftButton);
    // The click leaves a request pending, with the reply timer running.
    QVERIFY(m_exchange->tmrComTimeOut().isActive());
    closeWith(m_dialog->cxButton4);
    QVERIFY(!m_exchange->comWeights().isOpen());
    // Cancel stops the timer as well as closing the port, so no timeout can fire against the
    // hidden dialog.
    QVERIFY(!m_exchange->tmrComTimeOut().isActive());
    QTest::qWait(2300); // past the reply timeout: nothing arrives, nothing is reported
    // The old text survives, so no late no-reply message reached the label.
    QCOMPARE(m_dialog->lblMessage->text(), QStringLiteral("старое"));
    QVERIFY(MsgBox::takeRecords().isEmpty());
}

void TestConnectionDialog::unwritableSettingsFileKeepsDialogOpen()
{
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/scales.ini"));
    // The folders in the path do not exist, so saving to this file fails.
    IniFile unwritable(missing);
    m_context.SettingsFile = &unwritable;
    showDialog();
    QTest::mouseClick(m_dialog->btnSave, Qt::LeftButton);
    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::StandardError);
    // The error box names the file that could not be written, and the dialog stays open for
    // another try.
    QVERIFY2(boxes[0].text.contains(missing), qPrintable(boxes[0].text));
    QVERIFY(m_dialog->isVisible());
    // Cancel still closes.
    closeWith(m_dialog->cxButton4);
    // Restored before unwritable goes out of scope, so the context does not keep the address of a
    // destroyed local.
    m_context.SettingsFile = m_settings.get();
}

SCALES_GUI_TEST_MAIN(TestConnectionDialog)
#include "TestConnectionDialog.moc"
