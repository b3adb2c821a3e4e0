/*
 * Turns every error it is given into the standard error box: the exception overload picks the
 * text, the string overload localises it and shows it, and runGuarded catches errors from an
 * action and hands them to the hook.
 */
#include "app/AppExceptionHook.h"

#include "app/AppError.h"
#include "app/MsgBox.h"
#include "app/MyCommon.h"

QString standardErrorText(const QString& message)
{
    return appendFullStop(LocalizeMessage(message));
}

void AppExceptionHook(const QString& message)
{
    MsgBox::show(MsgBox::StandardError, standardErrorText(message), MsgBox::Ok);
}

void AppExceptionHook(const std::exception& error)
{
    // An AppError gives its QString directly. For any other exception, what() is decoded as local
    // 8-bit text.
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        AppExceptionHook(appError->message());
    else
        AppExceptionHook(QString::fromLocal8Bit(error.what()));
}

bool runGuarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        AppExceptionHook(error);
    }
    return false;
}
