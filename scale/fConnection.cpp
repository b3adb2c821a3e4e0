/*
 * Builds the connection dialog: six fixed lists for the serial line settings, a detection block
 * that asks the scale for its model, and the save and cancel buttons. Each time the program shows
 * the dialog, FormShow reads the stored settings, rebuilds the port list from the devices present
 * and selects the stored texts. The model button applies the settings on screen to the shared
 * FrameExchange, switches it to the ConnectionDialog mode and sends a model query. The reply comes
 * back through the handler registered in the constructor and lands in ShowModelReply. Closing with
 * OK writes the settings first and refuses the close if that fails; each close that goes through
 * then sets the exchange to Nobody and closes the port.
 */
#include "scale/fConnection.h"

#include "app/AppContext.h"
#include "app/AppExceptionHook.h"
#include "app/IniFile.h"
#include "app/OperatorSettings.h"
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "scale/SystemSerialPort.h"
#include "widgets/CommandButton.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The list is not editable and starts with no item selected, so a stored value that matches no
// item shows as an empty list rather than as its first item.
QComboBox* makeList(const QStringList& items, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(-1);
    return list;
}

// Selects the item whose text equals the value; a value that is not an item leaves no selection.
void selectText(QComboBox* list, const QString& value)
{
    // findText gives -1 when no item matches, and index -1 clears the selection instead of keeping
    // the previous one.
    list->setCurrentIndex(list->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

TfrmConnection::TfrmConnection(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(QStringLiteral("Подключение"));
    // Removes the help button from the title bar; the dialog has no context help.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The port list filled here is only the first one; FormShow rebuilds it from the devices
    // present each time the dialog is shown.
    cbbComPort = makeList(portItems(), this);
    cbbBaudRate = makeList(ConnectionSettings::baudRateItems(), this);
    cbbDatabits = makeList(ConnectionSettings::dataBitsItems(), this);
    cbbStopbits = makeList(ConnectionSettings::stopBitsItems(), this);
    cbbParity = makeList(ConnectionSettings::parityItems(), this);
    cbbFlowControl = makeList(ConnectionSettings::flowControlItems(), this);
    cbbComPort->setObjectName(QStringLiteral("cbbComPort"));
    cbbBaudRate->setObjectName(QStringLiteral("cbbBaudRate"));
    cbbDatabits->setObjectName(QStringLiteral("cbbDatabits"));
    cbbStopbits->setObjectName(QStringLiteral("cbbStopbits"));
    cbbParity->setObjectName(QStringLiteral("cbbParity"));
    cbbFlowControl->setObjectName(QStringLiteral("cbbFlowControl"));
    // The port box also takes a typed device path (a pseudo-terminal, a device not listed); it is
    // wide enough for the usual device names, and its tooltip shows a longer path whole.
    cbbComPort->setEditable(true);
    // A typed path is never added to the list on Enter; it stays only as the current text, which
    // selectedSettings reads.
    cbbComPort->setInsertPolicy(QComboBox::NoInsert);
    // Makes sure the box still has no selection after it became editable, so its edit field starts
    // empty.
    cbbComPort->setCurrentIndex(-1);
    cbbComPort->setMinimumContentsLength(24);
    cbbComPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Completion of a typed name matches case exactly, as selectText does when the stored port is
    // selected.
    if (QCompleter* completer = cbbComPort->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
    // Every change of the current text, typed or picked, becomes the box's tooltip.
    connect(cbbComPort, &QComboBox::currentTextChanged, cbbComPort, &QWidget::setToolTip);

    btnFindWeight = makeButton(QStringLiteral("Определение модели весов"), QStringLiteral("btnFindWeight"), this);
    edtWeights = new QLineEdit(this);
    edtWeights->setObjectName(QStringLiteral("edtWeights"));
    edtWeights->setReadOnly(true);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    // Detection errors are shown in bold red; the label stays empty after a good reply.
    QPalette red = lblMessage->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblMessage->setPalette(red);
    QFont bold = lblMessage->font();
    bold.setBold(true);
    lblMessage->setFont(bold);
    btnStandart = makeButton(QStringLiteral("Стандартные"), QStringLiteral("btnStandart"), this);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter triggers Save, which goes through done and FormCloseQuery like a click.
    btnSave->setDefault(true);
    cxButton4 = makeButton(QStringLiteral("Отменить"), QStringLiteral("cxButton4"), this);

    auto* grid = new QGridLayout;
    // Each pair becomes one grid row: its label in column 0 and the list in column 1, in this
    // order from top to bottom.
    const QList<QPair<QString, QComboBox*>> rows = {
        {QStringLiteral("COM порт:"), cbbComPort},
        {QStringLiteral("Скорость:"), cbbBaudRate},
        {QStringLiteral("Биты данных:"), cbbDatabits},
        {QStringLiteral("Стоповые биты:"), cbbStopbits},
        {QStringLiteral("Четность:"), cbbParity},
        {QStringLiteral("Управление:"), cbbFlowControl},
    };
    for (int i = 0; i < rows.size(); ++i) {
        auto* label = new QLabel(rows[i].first, this);
        // The label is linked to its list, so focus moves to the list through the label.
        label->setBuddy(rows[i].second);
        grid->addWidget(label, i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }

    auto* detection = new QVBoxLayout;
    detection->addWidget(btnFindWeight);
    detection->addWidget(edtWeights);
    detection->addWidget(lblMessage);
    detection->addStretch();
    detection->addWidget(btnStandart);

    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addSpacing(12);
    top->addLayout(detection);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(cxButton4);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The dialog takes the size of its layout and cannot be resized; it grows and shrinks as the
    // message label wraps.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With word wrap on, the label's own size hint can be narrow; a minimum of the button's width
    // makes long messages wrap within the detection column.
    lblMessage->setMinimumWidth(btnFindWeight->sizeHint().width());

    // The query runs under runGuarded because btnFindWeightClick throws when the port cannot be
    // opened; runGuarded reports that failure, so it never leaves the slot.
    connect(btnFindWeight, &QPushButton::clicked, this, [this] { runGuarded([this] { btnFindWeightClick(); }); });
    connect(btnStandart, &QPushButton::clicked, this, &TfrmConnection::btnStandartClick);
    // Save only accepts; the settings are written in done, so a write that fails keeps the dialog
    // open.
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxButton4, &QPushButton::clicked, this, &QDialog::reject);

    // Replies for the ConnectionDialog mode go to ShowModelReply, with this dialog as the context
    // object of the handler.
    m_context.exchange->setReplyHandler(
        FrameExchange::ConnectionDialog, this, [this](int code, const QByteArray& payload, const QString& error) {
            ShowModelReply(code, payload, error);
        });
}

// Gathers the by-id names and the device paths present, then leaves the merging, the filtering and
// the order to portItemsFrom.
QStringList TfrmConnection::portItems()
{
    // Maps each device a by-id link leads to onto the link's own path, for example /dev/ttyUSB0 to
    // a /dev/serial/by-id name.
    QMap<QString, QString> byId;
    const QDir byIdDir(QStringLiteral("/dev/serial/by-id"));
    // QDir::System is needed because these links lead to device files, which QDir::Files alone
    // does not list; a missing folder gives no entries.
    for (const QFileInfo& link : byIdDir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        byId.insert(link.canonicalFilePath(), link.absoluteFilePath());
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << QFileInfo(info.systemLocation()).canonicalFilePath();
    // USB adapters and modems are listed even where the port enumeration misses them (no udev).
    devices << usbSerialDevices(QStringLiteral("/dev"));
    return portItemsFrom(devices, byId);
}

// Returns full paths sorted by name; a folder that does not exist or holds no such device gives an
// empty list.
QStringList TfrmConnection::usbSerialDevices(const QString& folder)
{
    QStringList devices;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                            QDir::System | QDir::Files | QDir::NoDotAndDotDot,
                                            QDir::Name);
    for (const QString& name : names)
        devices << dir.absoluteFilePath(name);
    return devices;
}

// The result always starts with all COM items in their order. For example, the paths /dev/ttyS0,
// /dev/ttyUSB0 and /dev/ttyUSB0, with a by-id name for /dev/ttyUSB0, give COM1..COM16 and then
// only that by-id name: /dev/ttyS0 is COM1's device and the repeat is dropped.
QStringList TfrmConnection::portItemsFrom(const QStringList& devicePaths, const QMap<QString, QString>& byIdNames)
{
    const QStringList comItems = ConnectionSettings::comPortItems();
    QStringList comDevices;
    // The device path of each COM item, so that the devices already offered by a COM name can be
    // recognised.
    for (const QString& com : comItems)
        comDevices << SystemSerialPort::devicePath(com);

    QStringList devices;
    for (const QString& path : devicePaths) {
        // The first sixteen serial ports are already offered by their COM names.
        if (path.isEmpty() || comDevices.contains(path))
            continue;
        // A device without a by-id name is shown by its own path.
        const QString name = byIdNames.value(path, path);
        // Two paths can end up with the same name, such as one device found twice, and only the
        // first is kept.
        if (!devices.contains(name))
            devices << name;
    }
    // A case-sensitive sort; by-id names come before /dev/tty names, since /dev/s sorts before
    // /dev/t.
    devices.sort();
    return comItems + devices;
}

ConnectionSettings TfrmConnection::selectedSettings() const
{
    ConnectionSettings s;
    // A typed path with a stray blank around it still names the device.
    s.ComPort = cbbComPort->currentText().trimmed();
    s.BaudRate = cbbBaudRate->currentText();
    s.DataBits = cbbDatabits->currentText();
    s.StopBits = cbbStopbits->currentText();
    s.Parity = cbbParity->currentText();
    s.FlowControl = cbbFlowControl->currentText();
    return s;
}

// Selects each list by the exact stored text; a text that is not an item leaves that list empty.
void TfrmConnection::selectSettings(const ConnectionSettings& settings)
{
    selectText(cbbComPort, settings.ComPort);
    selectText(cbbBaudRate, settings.BaudRate);
    selectText(cbbDatabits, settings.DataBits);
    selectText(cbbStopbits, settings.StopBits);
    selectText(cbbParity, settings.Parity);
    selectText(cbbFlowControl, settings.FlowControl);
}

// Spontaneous show events come from the window system, such as a restore after minimising, and
// leave the choices on screen as they are; only the program's own show or exec reloads them.
void TfrmConnection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmConnection::FormShow()
{
    // Read again at every showing, so whatever was changed on screen and then cancelled last time
    // is gone.
    const ConnectionSettings stored = ConnectionSettings::read(*m_context.SettingsFile);

    // The devices present now; a stored device path that is not among them stays offered, so
    // saving the dialog never loses it.
    cbbComPort->clear();
    QStringList ports = portItems();
    // For example, a stored /dev/pts/3 that is not present now is added at the end, after the
    // sorted devices, and is then found by selectSettings.
    if (!stored.ComPort.isEmpty() && !ports.contains(stored.ComPort))
        ports << stored.ComPort;
    cbbComPort->addItems(ports);
    // Each item gets its text as its tooltip, so a long path can be read whole in the open list.
    for (int i = 0; i < cbbComPort->count(); ++i)
        cbbComPort->setItemData(i, cbbComPort->itemText(i), Qt::ToolTipRole);

    // Runs after the port list is filled, so the stored port can be found among its items.
    selectSettings(stored);

    // Without operator settings the line settings stay disabled; the port box and the model button
    // are enabled either way.
    const bool editAllowed = m_context.operatorSettings && m_context.operatorSettings->EditCOMAllowed;
    cbbBaudRate->setEnabled(editAllowed);
    cbbDatabits->setEnabled(editAllowed);
    cbbStopbits->setEnabled(editAllowed);
    cbbParity->setEnabled(editAllowed);
    cbbFlowControl->setEnabled(editAllowed);
    btnStandart->setEnabled(editAllowed);
}

void TfrmConnection::btnFindWeightClick()
{
    // The query uses the settings on screen, saved or not. They are applied before the mode is set
    // and the frame is sent, so the query goes out on the line as chosen and its reply is routed
    // to this dialog.
    m_context.exchange->ApplyPortSettings(selectedSettings());
    m_context.exchange->SetExchangeMode(FrameExchange::ConnectionDialog);
    m_context.exchange->SendFrame(ScaleCommands::modelQueryRequest());
}

void TfrmConnection::btnStandartClick()
{
    // All six lists, the port included, take the texts of a default ConnectionSettings; a list
    // whose default text is not an item is left empty.
    selectSettings(ConnectionSettings());
}

void TfrmConnection::ShowModelReply(int code, const QByteArray& payload, const QString& error)
{
    // A non-empty error wins whatever the code is, and it clears any model shown before.
    if (!error.isEmpty()) {
        edtWeights->clear();
        lblMessage->setText(error);
    } else if (code == ScaleCommands::ModelReply) {
        // Only a ModelReply code gives a model name; any other code counts as a failed command.
        edtWeights->setText(ScaleCommands::BuildModelName(payload));
        lblMessage->clear();
    } else {
        edtWeights->clear();
        lblMessage->setText(QStringLiteral("Ошибка команды"));
    }
}

bool TfrmConnection::FormCloseQuery(int result)
{
    // Any result other than Accepted closes without writing anything.
    if (result != QDialog::Accepted)
        return true;
    // A settings file that cannot be written is reported and keeps the dialog open.
    return runGuarded([this] { selectedSettings().write(*m_context.SettingsFile); });
}

void TfrmConnection::done(int result)
{
    // Accept, reject and a close by the window system all end here; a refused close returns before
    // QDialog::done, so the dialog stays shown.
    if (!FormCloseQuery(result))
        return;
    QDialog::done(result);
    // Runs after the dialog is hidden, on OK and on cancel alike.
    FormClose();
}

void TfrmConnection::FormClose()
{
    // The pending detection, if any, is abandoned with the port: closePort stops the reply timer.
    m_context.exchange->SetExchangeMode(FrameExchange::Nobody);
    // The port is closed whatever was done in the dialog; the next detection opens it again with
    // the settings then on screen.
    m_context.exchange->closePort();
}
