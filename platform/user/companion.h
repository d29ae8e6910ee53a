// A part of the platform above the window manager that keeps windows of its own (the help
// engine, in platform/help) tells the window manager two things about them: how to drop its
// state when the window manager is reset, and whether a window is one of its own, whose keys
// are never the program's accelerators (such windows stand for a program of their own).
#pragma once

#include "platform/wintypes.h"

namespace plat::user {

struct Companion {
    void (*reset)() = nullptr;         // drops the companion's state (at ResetUser)
    bool (*owns)(HWND hwnd) = nullptr; // hwnd is one of its windows or inside one
};

// Set before the companion opens its first window; kept across ResetUser, which calls reset.
void SetCompanion(const Companion& companion);

// Whether hwnd is a companion's window or inside one (false when no companion is set).
bool IsCompanionWindow(HWND hwnd);

} // namespace plat::user
