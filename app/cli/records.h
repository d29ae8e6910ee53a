// A found line of the system as the record that tqwfind-cli writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/cli/options.h"
#include "app/cli/text.h"
#include "platform/kernel/stored_name.h"

namespace cli {

// A found line split: a member line is "member found in C:\DIR\ARCHIVE.ZIP", a file line its
// DOS path.
struct FoundLine {
    bool inArchive = false;
    std::string_view member; // the member part of the line (its front cut where it was long)
    std::string_view dosPath;
};
FoundLine SplitFoundLine(std::string_view line);

// The line as the system shows it, in UTF-8: its member part read in the chosen code page,
// unless the archive stored the name as UTF-8 (the line then holds the system's conversion).
void AppendLine(std::string& out, std::string_view line,
                const std::optional<plat::StoredMemberName>& stored, Controls controls);
// A member's name as the archive stores it, in UTF-8 (the line's member part without it).
void AppendStoredMember(std::string& out, const FoundLine& found,
                        const std::optional<plat::StoredMemberName>& stored, Controls controls);

// The record of a Found list line (code page text), its terminator included:
// - Dos: the line.
// - Host: a file's host path; a member's archive host path, "//" and the member name as the
//   archive stores it. A host path never holds "//", so the first one splits a member record
//   without doubt.
// - Both: the line, a tab (a NUL with -0), then the host form.
// - Json: one JSON object and a newline (json.h); made also when the host path is gone.
// stored is the member's stored name that came with the line. False when the line's DOS path
// no longer leads to a host entry; error then says so.
bool MakeRecord(std::string_view line, const std::optional<plat::StoredMemberName>& stored,
                Form form, Controls controls, char terminator, std::string& record,
                std::string& error);

} // namespace cli
