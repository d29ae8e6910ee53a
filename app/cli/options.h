// The command line of tqwfind-cli: what the user asked for, before any window exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

enum class Action {
    Search,
    Help,
    Version,
    Catalog,      // --catalog SOURCE: record a volume
    ListCatalogs, // --catalogs
    Forget,       // --forget LABEL
};

// How a found line is written: as the system shows it, as the host path (a member as its
// archive's host path, "//" and the member name), both, the DOS line first, or as one JSON
// object (--json).
enum class Form { Dos, Host, Both, Json };

// One --drive option: a letter of the drive table (folder empty) or a letter and a folder.
struct DriveChoice {
    char letter = 0;    // 'A' to 'Z'
    std::string folder; // absolute and resolved; empty: the drive table's folder
};

struct Options {
    Action action = Action::Search;
    std::vector<DriveChoice> drives;  // the --drive options, as given
    std::vector<std::string> folders; // the folders after SPEC, absolute and resolved
    bool allDrives = false;           // --all-drives: every drive of the drive table
    std::optional<unsigned> archives; // --archives as ArchiveKind bits; none: the saved switches
    // --zip-names as DOS extensions; none: TQWFIND_ZIP_NAMES, else ZipNames= of WIN.INI
    std::optional<std::vector<std::string>> zipNames;
    bool print0 = false; // end each record with a NUL instead of a newline
    Form form = Form::Dos;
    std::string codePage;       // --codepage as given; empty: TQWFIND_CODEPAGE, else 1252
    std::string spec;           // as given on the command line (UTF-8)
    bool catalogsDrive = false; // --catalogs-drive: the catalogs drive is searched too
    std::string catalogSource;  // --catalog: the folder or image, absolute and resolved
    std::string label;          // --label, or --forget's label
};

// Fills options from argv. On a usage error returns false with the reason in error.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// "ARC,zip" to ArchiveKind bits; "all" and "none" alone. Nothing on an unknown kind.
std::optional<unsigned> ParseArchiveKinds(const std::string& text);

extern const char kUsage[];
extern const char kVersion[];

} // namespace cli
