#include "app/AppWindows.h"

#include "about/fAbout.h"
#include "app/fParams.h"
#include "catalogue/fMain.h"
#include "catalogue/fProducts.h"
#include "reports/fReport.h"
#include "scale/fConnection.h"
#include "weighing/fParamsChanged.h"
#include "weighing/fProcess.h"
#include "weighing/fUnitW.h"

AppWindows::AppWindows(const QString& executablePath, const QStringList& arguments)
{
    m_main = std::make_unique<TfrmMain>(context, TfrmMain::StartOptions {executablePath, arguments});
    frmMain = m_main.get();
    // The other windows belong to the main window and go with it.
    frmProcess = new TfrmProcess(context, frmMain);
    frmProducts = new TfrmProducts(context, frmMain);
    frmReport = new TfrmReport(context, frmMain);
    frmParams = new TfrmParams(context, frmMain);
    frmConnection = new TfrmConnection(context, frmMain);
    frmUnitW = new TfrmUnitW(context, frmMain);
    frmParamsChanged = new TfrmParamsChanged(context, frmMain);
    frmAbout = new TfrmAbout(context, frmMain);
    frmProcess->setDialogs(frmParamsChanged, frmUnitW);
    frmMain->setForms(*this);
}

AppWindows::~AppWindows()
{
    // The other windows go first, in reverse order, while the main window still holds the
    // connection their queries run on.
    delete frmAbout;
    delete frmParamsChanged;
    delete frmUnitW;
    delete frmConnection;
    delete frmParams;
    delete frmReport;
    delete frmProducts;
    delete frmProcess;
    m_main.reset();
}
