#pragma once

#include <QString>
#include <functional>

class Database;
class IniFile;
class FrameExchange;
class ModelTable;
struct OperatorSettings;
class SnapshotModel;

// What the main window owns for the whole run and shares with the other windows: the
// connection, the settings file, the operator switches, the scale link and the known
// scale models. Every window takes it in its constructor; the main window fills it in
// before it creates them.
struct AppContext
{
    Database* acMain = nullptr;
    IniFile* SettingsFile = nullptr;
    OperatorSettings* operatorSettings = nullptr;
    FrameExchange* exchange = nullptr;
    ModelTable* models = nullptr;

    // Found from the executable's path and the command line at start-up.
    QString AppFolder; // the executable's folder, ending with "/"
    QString LogPrefix; // the exchange log files are LogPrefix + "_COMOut.log" / "_COMIn.log"
    bool ExchangeLogOn = false; // the "/L" switch

    // The catalogue list; its current row is the application's selected product. The main
    // window sets the two functions; the current row is -1 when the list is empty.
    SnapshotModel* qryProducts = nullptr;
    std::function<int()> currentProductRow;
    std::function<void(int)> setCurrentProductRow; // also brings the row into view
};
