/*
 * Sounds the platform beep unless a hook is installed; while one is set, the hook runs instead.
 */
#include "weighing/SystemBeep.h"

#include <QApplication>

namespace {

std::function<void()>& beepHook()
{
    // A function-local static, so the hook exists before the first call reaches it.
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SystemBeep()
{
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

void SetSystemBeepHook(std::function<void()> hook)
{
    beepHook() = std::move(hook);
}
