// The null display: no screen, input from the scripted user, a record of what was shown.
#pragma once

#include <memory>

#include "platform/display/display.h"

namespace plat {

std::unique_ptr<Display> MakeNullDisplay();

namespace script {
// One poll of the display by the queue: the poll hook, then (when the program may take one)
// the next step. False when the program waits and the script has nothing left.
bool Poll(bool wait);
void RecordHelpCall(HWND hwnd, LPCSTR file, UINT command, DWORD data);
} // namespace script

} // namespace plat
