#pragma once

class Database;
class IniFile;
class FrameExchange;
class ModelTable;
struct OperatorSettings;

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
};
