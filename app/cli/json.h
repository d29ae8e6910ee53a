// A found line as one JSON object (--json): what the line says, where it leads on the host,
// and the size and stamp the information box would show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/stored_name.h"

namespace cli {

// The object of a Found list line (code page text) on one line, its newline included: valid
// UTF-8 whatever bytes the names hold. False when the line's DOS path no longer leads to a
// host entry: the object is made all the same (host_path null), and error says so.
bool MakeJsonRecord(std::string_view line, const std::optional<plat::StoredMemberName>& stored,
                    std::string& record, std::string& error);

} // namespace cli
