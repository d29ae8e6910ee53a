// The X server's errors and the loss of its connection.
//
// Left to itself, Xlib's handler for a lost connection calls exit(): the exit handlers then
// close the host windows, and closing a window waits on the dead connection, at times for
// ever, spinning. Our handler ends the process with _exit(1) instead, so nothing else runs:
// the instance lock is a file lock that the kernel drops when the process ends, and the
// preferences file is only ever written whole (a new file renamed over the old), so nothing
// is left half done.
//
// Xlib's handler for a failed request ends the program too. The host library asks things of
// windows that are not ours (the frame a window manager put our window in), which may go at
// any moment: a request on a window that is gone is let go; any other failed request is told
// in one line on standard error, and the program goes on.
#include "platform/display/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <unistd.h>

namespace plat::sdl {
namespace {

constexpr char kLostDisplayLine[] =
    "tqwfind: the connection to the display was lost; the program ends\n";

[[noreturn]] int EndOnLostConnection(::Display* /*connection*/) {
    // NOTE: write() and _exit() only: the program's state may be in the middle of anything.
    const ssize_t written = write(STDERR_FILENO, kLostDisplayLine, sizeof kLostDisplayLine - 1);
    static_cast<void>(written); // nothing more can be done if standard error is gone too
    _exit(1);
}

int TakeFailedRequest(::Display* /*connection*/, XErrorEvent* error) {
    if (error->error_code == BadWindow) {
        return 0;
    }
    std::fprintf(stderr, "tqwfind: the display refused a request (error %d, request %d.%d)\n",
                 error->error_code, error->request_code, error->minor_code);
    return 0;
}

} // namespace

void TakeOverX11Errors() {
    XSetIOErrorHandler(&EndOnLostConnection);
    XSetErrorHandler(&TakeFailedRequest);
}

} // namespace plat::sdl
