#include "app/ScalesApplication.h"

#include "app/AppExceptionHook.h"
#include "app/ApplicationIcon.h"

ScalesApplication::ScalesApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Every window and message box without an icon of its own shows the program's.
    setWindowIcon(ApplicationIcon());
}

bool ScalesApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        AppExceptionHook(error);
    }
    return false;
}
