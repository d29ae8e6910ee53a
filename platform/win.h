// The platform's Windows-style API: the one header the system's code includes.
#pragma once

#include "platform/dos/dos.h"
#include "platform/dos/zipnames.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/stored_name.h"
#include "platform/kernel/visible.h"
#include "platform/user/clipboard.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/resource.h"
#include "platform/user/window.h"
#include "platform/wintypes.h"
