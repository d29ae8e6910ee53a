// A found line of the system as the record that tqwfind-cli writes.
#pragma once

#include <string>

#include "app/cli/options.h"
#include "app/cli/text.h"

namespace cli {

// The record of a Found list line (code page text), its terminator included:
// - Dos: the line.
// - Host: a file's host path; a member's archive host path, "//" and the member name. A host
//   path never holds "//", so the first one splits a member record without doubt.
// - Both: the line, a tab (a NUL with -0), then the host form.
// False when the line's DOS path no longer leads to a host entry; error then says so.
bool MakeRecord(const char* line, Form form, Controls controls, char terminator,
                std::string& record, std::string& error);

} // namespace cli
