// What a run of the walk can find, told by a front end before the run, so that a served drive
// that knows its whole tree beforehand (the catalogs drive) serves only the entries that can
// give a line or a message: files the run can match or read, the folders that lead to them and
// whatever was refused or damaged. Dropping an entry that gives nothing changes no line, no
// order and no count. Without an interest every entry is served. Host-side; not for the
// system's code.
#pragma once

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
    bool Set() const { return fileCounts && key; }
};

// The interest of the runs from now on; a default WalkInterest sets none.
void SetWalkInterest(WalkInterest interest);
const WalkInterest& CurrentWalkInterest();

} // namespace plat::dos
