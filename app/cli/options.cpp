// Parsing of tqwfind-cli's command line.
#include "app/cli/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace cli {

const char kUsage[] =
    "Usage: tqwfind-cli [--drive L=DIR]... [--archives KINDS] [--print0] [--] SPEC\n"
    "Lists every file whose 8.3 name matches SPEC (with * and ?) on the chosen drives,\n"
    "and every member whose name matches inside the archives of the ticked kinds.\n"
    "\n"
    "  --drive L=DIR     map drive letter L to the folder DIR for this run and search\n"
    "                    it; repeat for several drives (searched in letter order).\n"
    "                    Without it: the drive table ([Drives] of WIN.INI) and the\n"
    "                    drives saved in the preferences.\n"
    "  --archives KINDS  look inside these archive kinds: a comma list of ARC, ARJ,\n"
    "                    LZH, DWC, PAK, ZIP, ZOO, or all, or none. Without it: the\n"
    "                    switches saved in the preferences.\n"
    "  --print0          end each line with a NUL instead of a newline\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Each found line goes to standard output as it is found; message texts go to\n"
    "standard error. Exit status: 0 when a line was found, 1 when none was, 2 on a\n"
    "usage error or a refused start, 130 when interrupted (Ctrl+C).\n"
    "\n"
    "The preferences (RIDEZUW.INI) and WIN.INI live in the Windows directory:\n"
    "$WINDIR, else $XDG_CONFIG_HOME/tqwfind (~/.config/tqwfind).\n"
    "Unlike the desktop program, tqwfind-cli does not take the single-instance lock:\n"
    "several can run at once, and beside the desktop program.\n";

const char kVersion[] = "tqwfind-cli 1.0.0\n";

namespace {

struct KindName {
    std::string_view name;
    ArchiveKind kind;
};
constexpr std::array<KindName, 7> kKindNames{{{"ARC", kArc},
                                              {"ARJ", kArj},
                                              {"LZH", kLzh},
                                              {"DWC", kDwc},
                                              {"PAK", kPak},
                                              {"ZIP", kZip},
                                              {"ZOO", kZoo}}};

std::string UpperCased(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::optional<unsigned> KindOf(std::string_view word) {
    const std::string upper = UpperCased(word);
    for (const KindName& entry : kKindNames) {
        if (entry.name == upper) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

// "C=/home/ann": the letter, '=' and an existing folder, made absolute.
bool ParseDrive(std::string_view text, plat::dos::Drive& drive, std::string& error) {
    constexpr size_t kFolderStart = 2;
    if (text.size() <= kFolderStart || text[1] != '=' ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        error = "--drive wants L=DIR, a drive letter and a folder: '" + std::string(text) + "'";
        return false;
    }
    const std::string folder(text.substr(kFolderStart));
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) {
        error = "--drive " + std::string(text) + ": no such folder";
        return false;
    }
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    drive.root = root.string();
    return true;
}

bool AddDrive(std::string_view text, Options& options, std::string& error) {
    plat::dos::Drive drive;
    if (!ParseDrive(text, drive, error)) {
        return false;
    }
    for (const plat::dos::Drive& earlier : options.drives) {
        if (earlier.letter == drive.letter) {
            error = std::string("drive ") + drive.letter + ": is given twice";
            return false;
        }
    }
    options.drives.push_back(drive);
    return true;
}

bool SetArchives(std::string_view text, Options& options, std::string& error) {
    options.archives = ParseArchiveKinds(std::string(text));
    if (!options.archives) {
        error = "--archives wants a comma list of ARC, ARJ, LZH, DWC, PAK, ZIP, ZOO, or all, "
                "or none: '" +
                std::string(text) + "'";
        return false;
    }
    return true;
}

// An option that takes a value, given as "--name VALUE" or "--name=VALUE".
bool OptionValue(std::string_view arg, std::string_view name, int& index, int argc,
                 const char* const* argv, std::string_view& value, std::string& error) {
    if (arg == name) {
        if (index + 1 >= argc) {
            error = std::string(name) + " wants a value";
            return false;
        }
        value = argv[++index];
        return true;
    }
    value = arg.substr(name.size() + 1);
    return true;
}

bool IsOption(std::string_view arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                           arg[name.size()] == '=');
}

} // namespace

std::optional<unsigned> ParseArchiveKinds(const std::string& text) {
    const std::string upper = UpperCased(text);
    if (upper == "ALL") {
        return kAllKinds;
    }
    if (upper == "NONE") {
        return 0U;
    }
    unsigned kinds = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::optional<unsigned> kind =
            KindOf(std::string_view(text).substr(start, comma - start));
        if (!kind) {
            return std::nullopt;
        }
        kinds |= *kind;
        start = comma + 1;
    }
    return kinds;
}

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    std::vector<std::string_view> words;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view arg = argv[index];
        std::string_view value;
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.action = Action::Help;
            return true;
        } else if (arg == "--version") {
            options.action = Action::Version;
            return true;
        } else if (arg == "--print0") {
            options.print0 = true;
        } else if (IsOption(arg, "--drive")) {
            if (!OptionValue(arg, "--drive", index, argc, argv, value, error) ||
                !AddDrive(value, options, error)) {
                return false;
            }
        } else if (IsOption(arg, "--archives")) {
            if (!OptionValue(arg, "--archives", index, argc, argv, value, error) ||
                !SetArchives(value, options, error)) {
                return false;
            }
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
    }
    if (words.size() != 1) {
        error = words.empty() ? "no SPEC given" : "only one SPEC may be given";
        return false;
    }
    options.spec = std::string(words.front());
    return true;
}

} // namespace cli
