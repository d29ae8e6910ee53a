// What the X server itself says of a host window.
#pragma once

#include <optional>

struct SDL_Window;

namespace plat::sdl {

// Whether the host window is viewable (mapped, as every window it sits in), asked of the X
// server; nullopt where the host is not X11, and the host library's own flags must do.
// NOTE: the library's flags can go wrong when a window manager starts or restarts: it takes
// the unmap of a re-parent for a minimize when the re-parent was not yet read, and the map
// that follows says nothing.
std::optional<bool> ViewableOnX11(SDL_Window* window);

} // namespace plat::sdl
