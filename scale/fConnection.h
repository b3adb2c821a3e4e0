#pragma once

#include "scale/ConnectionSettings.h"

#include <QDialog>
#include <QMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct AppContext;

// The connection dialog: the serial line settings and the detection of the scale model.
// Created once at start-up; it keeps its last detection result between openings.
class TfrmConnection : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConnection(AppContext& context, QWidget* parent = nullptr);

    // The reply handler while ExchangeMode is 1.
    void ShowModelReply(int code, const QByteArray& payload, const QString& error);

    // The six texts currently shown in the lists; an empty text where nothing is selected.
    ConnectionSettings selectedSettings() const;

    // Handlers, public so that the main window and tests can drive them as the buttons do.
    // btnFindWeightClick throws AppError when the port cannot be opened.
    void btnFindWeightClick();
    void btnStandartClick();

    // The port list: "COM1".."COM16" and then the serial devices present on the machine (USB
    // adapters and modems among them), by their /dev/serial/by-id names where they have one.
    static QStringList portItems();
    // The same from the device paths present and the /dev/serial/by-id names of devices (keyed by
    // the device they lead to).
    // The USB serial adapters and modems (ttyUSB*, ttyACM*) in a device folder, by full path.
    static QStringList usbSerialDevices(const QString& folder);
    static QStringList portItemsFrom(const QStringList& devicePaths, const QMap<QString, QString>& byIdNames);

    QComboBox* cbbComPort;
    QComboBox* cbbBaudRate;
    QComboBox* cbbDatabits;
    QComboBox* cbbStopbits;
    QComboBox* cbbParity;
    QComboBox* cbbFlowControl;
    QPushButton* btnFindWeight;
    QLineEdit* edtWeights;
    QLabel* lblMessage;
    QPushButton* btnStandart;
    QPushButton* btnSave;
    QPushButton* cxButton4;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    // Writes the settings when closing with OK; returns whether the dialog may close.
    bool FormCloseQuery(int result);
    void FormClose();
    void selectSettings(const ConnectionSettings& settings);

    AppContext& m_context;
};
