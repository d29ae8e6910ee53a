// The command line of tqwfind-cli: what the user asked for, before any window exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace cli {

// The archive check boxes of the main form, one bit per kind.
enum ArchiveKind : unsigned {
    kArc = 1U << 0,
    kArj = 1U << 1,
    kLzh = 1U << 2,
    kDwc = 1U << 3,
    kPak = 1U << 4,
    kZip = 1U << 5,
    kZoo = 1U << 6,
};
constexpr unsigned kAllKinds = kArc | kArj | kLzh | kDwc | kPak | kZip | kZoo;

enum class Action { Search, Help, Version };

struct Options {
    Action action = Action::Search;
    std::vector<plat::dos::Drive>
        drives; // --drive mappings; empty: the drive table and the saved drives
    std::optional<unsigned> archives; // --archives as ArchiveKind bits; none: the saved switches
    bool print0 = false;              // end each line with a NUL instead of a newline
    std::string spec;                 // typed into the search field as it stands
};

// Fills options from argv. On a usage error returns false with the reason in error.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// "ARC,zip" to ArchiveKind bits; "all" and "none" alone. Nothing on an unknown kind.
std::optional<unsigned> ParseArchiveKinds(const std::string& text);

extern const char kUsage[];
extern const char kVersion[];

} // namespace cli
