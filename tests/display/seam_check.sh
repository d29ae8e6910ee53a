#!/usr/bin/env bash
# A display sees of the window manager only what platform/user declares for displays
# (display_view.h and the Windows-style headers): no file of platform/display includes the
# window manager's own headers. The window manager knows a display only by display.h: nothing
# of platform/user includes a display's own headers (they are libraries over it).
set -euo pipefail
source_dir=$1
if grep -rnE '#include "platform/user/(manager|internal|state)\.h"' "$source_dir/platform/display"; then
    echo "platform/display includes a private header of platform/user (above); include platform/user/display_view.h" >&2
    exit 1
fi
if grep -rnE '#include "platform/display/(null|sdl)/' "$source_dir/platform/user" "$source_dir/platform/help"; then
    echo "platform/user includes a display's own header (above); a display is known only by platform/display/display.h" >&2
    exit 1
fi
echo "the display seam holds"
