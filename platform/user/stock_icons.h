// The system's own icons (message boxes show them).
#pragma once

#include "platform/user/resource.h"

namespace plat::user {

const IconTemplate& StopIcon();        // IDI_HAND
const IconTemplate& InformationIcon(); // IDI_ASTERISK

} // namespace plat::user
