// What a run of the walk can find, told by a front end before the run, so that a served drive
// that knows its whole tree beforehand (the catalogs drive) serves only the entries that can
// give a line or a message: files the run can match or read, the folders that lead to them and
// whatever was refused or damaged. Dropping an entry that gives nothing changes no line, no
// order and no count. Without an interest every entry is served. Host-side; not for the
// system's code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat::dos {

struct WalkInterest {
    // Whether a file of this DOS name ("README.TXT") can give a line or a message in the run.
    std::function<bool(std::string_view dosName)> fileCounts;
    // What fileCounts' answers depend on (the run's template and switches), asked whenever a
    // drive is about to use answers it keeps: a change means they are to be asked again.
    std::function<std::string()> key;
    // Of a file fileCounts keeps: whether its own name matches; when it does not, it counts
    // only through what its archive reader finds in it.
    std::function<bool(std::string_view dosName)> nameMatches;
    // Whether an archive member can match, its name split as an 8.3 name and upper-cased as
    // the readers compare it (11 bytes) and `replaced` the places of it that stand for
    // characters the code page lacks (bit i for byte i).
    std::function<bool(std::string_view splitName, std::uint16_t replaced)> memberMatches;
    bool Set() const { return fileCounts && key; }
    // Whether an archive whose own name does not match may be judged by its members.
    bool JudgesMembers() const { return Set() && nameMatches && memberMatches; }
};

// The interest of the runs from now on; a default WalkInterest sets none.
void SetWalkInterest(WalkInterest interest);
const WalkInterest& CurrentWalkInterest();

} // namespace plat::dos
