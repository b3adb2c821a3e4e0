#pragma once

#include <functional>

// The system's default beep, as the weighing window sounds it. Tests count the beeps through
// the hook instead of hearing them.
void systemBeep();
// While a hook is set it is called instead of the beep; an empty function removes it.
void setSystemBeepHook(std::function<void()> hook);
