// A host window's state from the X server, for the cases where the host library's own flags
// lag behind.
#include "platform/display/sdl/host_state.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace plat::sdl {

std::optional<bool> ViewableOnX11(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) == SDL_FALSE ||
        info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
        return std::nullopt;
    }
    return attributes.map_state == IsViewable;
}

} // namespace plat::sdl
