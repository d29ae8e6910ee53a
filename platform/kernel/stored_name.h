// The stored form of a found member's name, told to the host edge beside its line: the line
// holds the name in the code page, as the system shows it; a front end writes the name as the
// archive stores it (UTF-8 where the archive says so), so nothing of it is lost on the way out.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

constexpr UINT SN_UTF8 = 0x0001; // the stored name is UTF-8, as the archive flags it

// The search tells the stored name of the member whose line it adds next (cbName bytes at
// lpName); lpName nullptr once the line is added.
void SetStoredMemberName(LPCSTR lpName, int cbName, UINT fuFlags);

namespace plat {

struct StoredMemberName {
    std::string bytes; // as the archive stores it
    bool utf8 = false; // flagged UTF-8 in the archive
};
// The stored name of the member whose line is being added; none for a file's line.
const std::optional<StoredMemberName>& PendingStoredMemberName();

} // namespace plat
