// What every reader's fuzz target shares: drive C: on a scratch folder, a main window and a
// main form like the program's, and one run of a reader over one input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

namespace fuzz {

using Reader = int16_t (*)(LPCSTR);

// Writes the input as C:\FUZZ<extension>, runs the reader on it with every switch on and the
// template *.*, and stops the process when the reader listed more members than the input
// could hold at shortestMember bytes each.
int RunReader(Reader reader, const char* extension, size_t shortestMember, const uint8_t* data,
              size_t size);

} // namespace fuzz
