#pragma once

#include "app/AppContext.h"
#include "app/IniFile.h"
#include "app/ModelTable.h"
#include "app/OperatorSettings.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "scale/FrameExchange.h"
#include "tools/scale-sim/ScaleSimulator.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// One record of a .DBF file as it stands on disk, read without the program's data layer.
struct DiskRecord
{
    bool deleted = false;
    QMap<QString, QString> fields; // trimmed texts by field name
};

// Reads every record of a dBASE file straight from its bytes (code page 1251 text).
QList<DiskRecord> readDbfFile(const QString& path);

// Everything the weighing windows need, made of real parts: a data folder with a fresh pair of
// tables in a temporary directory and a connection to it, a settings file whose port is a link
// to the scale simulator's pseudo-terminal, the frame exchange on the machine's serial port
// class, the known models and the catalogue list.
class WeighingRig
{
public:
    // With a fresh data folder in a temporary directory, or with the tables of an existing one.
    explicit WeighingRig(const QString& existingDataFolder = QString());
    ~WeighingRig();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString dataFolder() const { return m_dataFolder; }
    QString protocolPath() const;
    QString portLink() const { return m_portLink; }
    QString logPrefix() const;

    // Adds a product row and reloads the catalogue list (its last row becomes current).
    void addProduct(int id,
                    const QString& code,
                    const QString& name,
                    const QString& uwR,
                    const QString& uwS,
                    const QVariant& uwAcc,
                    const QVariant& packW,
                    const QVariant& wlPar,
                    const QVariant& whPar);
    // The product of the worked example: code 000001, 12.345 g, 0.0005, levels 10 and 20, 0.5 kg.
    void addExampleProduct(const QVariant& tare = 0.5);
    void reloadProducts();
    // Appends journal rows with LOG_ID from..to through the program's connection.
    void addJournalRows(int from, int to, int isCancel = 0);
    // The journal rows on disk, in file order.
    QList<DiskRecord> journalOnDisk() const { return readDbfFile(protocolPath()); }

    ScaleSimulator sim;
    std::unique_ptr<Database> db;
    std::unique_ptr<IniFile> ini;
    OperatorSettings settings;
    ModelTable models = ModelTable::standard();
    FrameExchange* exchange = nullptr;
    SnapshotModel* products = nullptr;
    int currentRow = -1;
    AppContext context;

private:
    QTemporaryDir m_dir;
    QString m_dataFolder;
    QString m_portLink;
    QString m_error;
    std::unique_ptr<QObject> m_owner;
};
