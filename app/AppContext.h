#pragma once

#include <QString>
#include <functional>

class Database;
class IniFile;
class FrameExchange;
class ModelTable;
struct OperatorSettings;
class SnapshotModel;
struct StartupPaths;

// What the main window owns for the whole run and shares with the other windows: the
// connection, the settings file, the operator switches, the scale link, the known scale
// models and the start-up paths. Every window takes it in its constructor; the main window
// fills it in before it creates them.
struct AppContext
{
    Database* acMain = nullptr;
    IniFile* SettingsFile = nullptr;
    OperatorSettings* operatorSettings = nullptr;
    FrameExchange* exchange = nullptr;
    ModelTable* models = nullptr;

    // The folders and files found beside the executable at start-up. The exchange log's switch
    // and prefix are the exchange's own (FrameExchange::ExchangeLogOn and LogPrefix).
    const StartupPaths* paths = nullptr;

    // The catalogue list; its current row is the application's selected product. The main
    // window sets the two functions; the current row is -1 when the list is empty.
    SnapshotModel* qryProducts = nullptr;
    std::function<int()> currentProductRow;
    std::function<void(int)> setCurrentProductRow; // also brings the row into view
};
