// The null display: no screen, input from the scripted user, a record of what was shown.
#pragma once

#include <memory>

#include "platform/display/display.h"
#include "platform/display/null/script.h"

namespace plat {

std::unique_ptr<Display> MakeNullDisplay();

namespace script {
// One poll of the display by the queue: the poll hook, then (when the program may take one)
// the next step. False when the program waits and the script has nothing left.
bool Poll(Wait wait);
void RecordHelpCall(HWND hwnd, LPCSTR file, UINT command, DWORD data);
void NoteMessageBox(const MessageBoxRecord& record);
bool AutoAnswerBoxes();
// True at most once a paint interval (always when none is set).
bool PaintDue();
void RecordIconDraw(HWND hwnd, int16_t x, int16_t y, HICON icon);
bool ClipboardHeld();
void NoteHostClipboard(const std::string& text);
// Drops the steps, hooks and records (ResetUser).
void Reset();
} // namespace script

} // namespace plat
