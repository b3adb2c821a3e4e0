#pragma once

#include "app/AppContext.h"
#include "app/AppForms.h"

#include <QStringList>
#include <memory>

// Creates every window of the application and owns them; the windows are listed in AppForms.
class AppWindows : public AppForms
{
public:
    AppWindows(const QString& executablePath, const QStringList& arguments);
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    AppContext context;

private:
    std::unique_ptr<TfrmMain> m_main;
};
