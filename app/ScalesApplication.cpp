#include "app/ScalesApplication.h"

#include "app/AppExceptionHook.h"

ScalesApplication::ScalesApplication(int& argc, char** argv) : QApplication(argc, argv) { }

bool ScalesApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        AppExceptionHook(error);
    }
    return false;
}
