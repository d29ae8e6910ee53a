// What the program does when the X server reports an error or goes away under it.
#pragma once

namespace plat::sdl {

// From now on a lost X connection ends the program at once with status 1, after one line on
// standard error, without another call on the dead connection; and a request on a window
// that went meanwhile (the frame of a window manager that ended) is let go, where Xlib's own
// handler would end the program. Call it before the host's video starts and again after (the
// host library sets its own handlers as it starts). On a host other than X11 it does nothing.
void TakeOverX11Errors();

} // namespace plat::sdl
