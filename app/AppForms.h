#pragma once

class TfrmAbout;
class TfrmConnection;
class TfrmMain;
class TfrmParams;
class TfrmParamsChanged;
class TfrmProcess;
class TfrmProducts;
class TfrmReport;
class TfrmUnitW;

// Every window of the application, each created once, in the order the program creates them:
// the main window first (its creation step fills the context the others take), then the
// weighing window, the product editor, the reports window, the settings dialog, the connection
// dialog, the piece-mass dialog, the parameters-changed dialog and About. The one list is kept
// by AppWindows and handed to the main window, whose commands show the others.
struct AppForms
{
    TfrmMain* frmMain = nullptr;
    TfrmProcess* frmProcess = nullptr;
    TfrmProducts* frmProducts = nullptr;
    TfrmReport* frmReport = nullptr;
    TfrmParams* frmParams = nullptr;
    TfrmConnection* frmConnection = nullptr;
    TfrmUnitW* frmUnitW = nullptr;
    TfrmParamsChanged* frmParamsChanged = nullptr;
    TfrmAbout* frmAbout = nullptr;
};
