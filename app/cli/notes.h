// Notes on a SPEC that the system cannot read as a Linux user may mean it: a folder part,
// more than 8 and 3 characters, a second dot, a '*' inside a part, characters outside the
// code page. The search itself runs exactly as the system runs it; a note only says how.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The notes for a SPEC, each one line without the "tqwfind-cli: note: " in front. typed is
// SPEC as given (UTF-8), ansi the same in the code page, allMapped false when some
// character had no place in it.
std::vector<std::string> SpecNotes(std::string_view typed, std::string_view ansi, bool allMapped);

} // namespace cli
