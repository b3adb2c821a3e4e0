#pragma once

#include <QApplication>

// The application object. Its notify() is where the error hook is installed: an AppError or
// any other standard exception that leaves an event handler (a click, a key, a timer) is
// caught here and shown by AppExceptionHook, and the event loop goes on.
class ScalesApplication : public QApplication
{
    Q_OBJECT

public:
    ScalesApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
