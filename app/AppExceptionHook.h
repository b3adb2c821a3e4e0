#pragma once

#include <QString>
#include <exception>
#include <functional>

// The application-wide error hook: every error that no handler deals with itself ends here.
// The text is localised (LocalizeMessage), given its closing full stop and shown in the
// standard error box (application title, error icon, one "OK"); the program goes on.
void AppExceptionHook(const QString& message);
void AppExceptionHook(const std::exception& error);

// Runs `action` and sends any error it throws to AppExceptionHook. Returns false when an
// error was shown. For the error paths that do not pass through the event loop, such as the
// main window's creation step.
bool runGuarded(const std::function<void()>& action);

// What the hook shows for an error text, without showing it.
QString standardErrorText(const QString& message);
