// The SDL2 display: every top-level window of the platform in a host window of its own,
// drawn by the platform in the flat look, with the host's keyboard, mouse and clipboard.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.h"

namespace plat {

// The environment variable that sets the whole-number scale of every pixel (1, 2, 3...);
// without it the scale follows the screen's density.
constexpr const char* kScaleVariable = "TQWFIND_SCALE";

// nullptr when no display can be opened; *whyNot then says why, in a few words.
std::unique_ptr<Display> MakeSdlDisplay(std::string* whyNot);

} // namespace plat
