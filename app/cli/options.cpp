// Parsing of tqwfind-cli's command line.
#include "app/cli/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/cli/text.h"
#include "platform/dos/catalog.h"
#include "platform/dos/dos.h"
#include "platform/dos/zipnames.h"

namespace cli {

// Turns the argument vector into an Options record, or into error text for the first usage error
// met. ParseOptions goes through the words once: TakeOption consumes an option together with its
// value, and the other words are held back until the options are done, when the first becomes the
// SPEC and the rest become folders. Values that need checking pass through small setters, which
// resolve folders to absolute paths before storing them. A helper that fails returns false or an
// empty optional, and the reason ends up in the error string. Options may be partly filled by
// then, so it is meant to be used only after a true result.
const char kUsage[] =
    "Usage: tqwfind-cli [OPTION]... [--] SPEC [DIR]...\n"
    "Lists every file whose 8.3 name matches SPEC (with * and ?) and every member\n"
    "whose name matches inside the archives of the kinds asked for. Each DIR (a\n"
    "folder, or a disk or CD image file) is searched as the next free drive letter\n"
    "from C:.\n"
    "\n"
    "  -d, --drive L=DIR     search the folder DIR as drive L; repeat for several\n"
    "                        drives (searched in letter order); DIR may be a disk\n"
    "                        or CD image file (ISO, BIN/CUE, IMG), read only\n"
    "  -d, --drive L         search drive L of the drive table ([Drives] of WIN.INI)\n"
    "  -d, --drive L=catalogs  search the catalogs drive as drive L\n"
    "      --catalogs-drive  search the catalogs drive (K:, else the next free\n"
    "                        letter): one folder per catalogued volume, by label\n"
    "      --all-drives      search every drive of the drive table\n"
    "                        Without DIR, --drive and --all-drives: the drive table\n"
    "                        and the drives saved in the preferences.\n"
    "  -a, --archives KINDS  look inside these archive kinds: a comma list of ARC,\n"
    "                        ARJ, LZH, DWC, PAK, ZIP, ZOO, or all, or none. Without\n"
    "                        it: the switches saved in the preferences.\n"
    "      --zip-names EXTS  read the files of these extensions too as ZIP archives\n"
    "                        when ZIP is ticked: a comma list (jar,whl,docx), common\n"
    "                        for the usual ZIP containers, or none; each stands for\n"
    "                        its first three letters (docx: .DOC). Without it:\n"
    "                        $TQWFIND_ZIP_NAMES, else ZipNames= of [tqwfind] in\n"
    "                        WIN.INI\n"
    "      --host            write each file as its host path, and each member as\n"
    "                        its archive's host path, '//' and the member name;\n"
    "                        a file in an image is the image's path, '//' and\n"
    "                        the path inside it\n"
    "      --both            write the DOS line, a tab (a NUL with -0), then the\n"
    "                        host form\n"
    "  -0, --print0          end each record with a NUL instead of a newline, and\n"
    "                        write names as they are (not escaped) into a pipe\n"
    "      --json            write each found line as one JSON object on a line of\n"
    "                        its own (not with -0, --host or --both)\n"
    "      --codepage CP     read the member names stored in archives in code page\n"
    "                        CP when writing them: 1252 (the default, or\n"
    "                        $TQWFIND_CODEPAGE), 437, 850, 852, 866, 932, or any\n"
    "                        name iconv knows; names flagged UTF-8 stay UTF-8\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "Catalogs (in $XDG_DATA_HOME/tqwfind/catalogs, ~/.local/share/tqwfind/catalogs):\n"
    "      --catalog SOURCE  walk the folder or image SOURCE once with every archive\n"
    "                        kind and keep what it found as a catalog, searched\n"
    "                        later through the catalogs drive; again: made anew\n"
    "      --label NAME      the volume's label in the catalogs drive (with\n"
    "                        --catalog); else the volume's own or the folder's name\n"
    "      --catalogs        list the catalogs: label, source, when, files, members,\n"
    "                        archive bytes kept (tab-separated)\n"
    "      --forget LABEL    delete the catalog of LABEL\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Found lines go to standard output as they are found; messages go to standard\n"
    "error as 'tqwfind-cli: ' and the text. Control characters in names are written\n"
    "as \\n, \\t, \\e, \\xHH..., except with -0 into a pipe. Exit status: 0 when a\n"
    "line was found, 1 when none was, 2 on a usage error, a refused start or any\n"
    "error (even with lines found), 130 when interrupted (Ctrl+C).\n"
    "\n"
    "The preferences (RIDEZUW.INI) and WIN.INI live in the Windows directory:\n"
    "$WINDIR, else $XDG_CONFIG_HOME/tqwfind (~/.config/tqwfind).\n"
    "Unlike the desktop program, tqwfind-cli does not take the single-instance lock:\n"
    "several can run at once, and beside the desktop program.\n";

// The newline belongs to the text because main writes it with fputs, which adds none.
const char kVersion[] = "tqwfind-cli 1.0.0\n";

namespace {

// The search field holds at most this many characters; only the first 255 are read.
constexpr std::size_t kMostSpecCharacters = 32766;

// Ties the word typed after --archives to its flag. Names are stored in capitals because KindOf
// capitalizes the typed word before comparing.
struct KindName {
    std::string_view name;
    ArchiveKind kind;
};
// Keep the array size equal to the number of entries: a spare element would have an empty name,
// and KindOf would then accept an empty word such as the one after the comma in "ZIP,".
constexpr std::array<KindName, 7> kKindNames{{{"ARC", kArc},
                                              {"ARJ", kArj},
                                              {"LZH", kLzh},
                                              {"DWC", kDwc},
                                              {"PAK", kPak},
                                              {"ZIP", kZip},
                                              {"ZOO", kZoo}}};

std::string UpperCased(std::string_view text) {
    std::string upper(text);
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // bytes above 127 have where char is signed.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Compares whole words without regard to case and without trimming, so "zip" matches but " zip"
// and "zi" do not.
std::optional<unsigned> KindOf(std::string_view word) {
    const std::string upper = UpperCased(word);
    for (const KindName& entry : kKindNames) {
        if (entry.name == upper) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

// Plain range checks keep the answer independent of the locale and accept no byte outside ASCII as
// a drive letter.
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperLetter(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// An existing folder or disk or CD image file, made absolute with every link resolved; none,
// with the reason, when it is neither ("no such folder", "not a folder", "not a folder, and"
// why it is no image, or what the host said).
std::optional<std::string> ResolveFolder(const std::string& folder, std::string& reason) {
    // The error_code overloads are used throughout so that a missing or unreadable path becomes a
    // message for the user instead of an exception.
    std::error_code ec;
    // canonical fails unless the path exists, so this is also the existence check. An absolute
    // result stays valid whatever the working directory is later.
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) {
        reason = ec == std::errc::no_such_file_or_directory ? "no such folder" : ec.message();
        return std::nullopt;
    }
    // Files are tested before folders because a regular file is still acceptable when it is a
    // drive image; otherwise the image check's own reason goes into the message.
    if (std::filesystem::is_regular_file(root, ec)) {
        std::string why;
        if (!plat::dos::IsDriveImage(root.string(), why)) {
            reason = "not a folder, and " + why;
            return std::nullopt;
        }
        return root.string();
    }
    // False here has two meanings: the query failed, and ec holds the host's reason, or it
    // succeeded and the path is something else, such as a device or a socket.
    if (!std::filesystem::is_directory(root, ec)) {
        reason = ec ? ec.message() : "not a folder";
        return std::nullopt;
    }
    return root.string();
}

// "C" or "C:" alone, a drive of the drive table; "C=/home/ann", the letter, '=' and a folder.
bool ParseDrive(std::string_view text, DriveChoice& drive, std::string& error) {
    // Index 0 is the letter and index 1 the '=', so in "C=/home/ann" the folder begins at index 2.
    constexpr size_t kFolderStart = 2;
    // The size is tested before text[0] is read, so an empty value such as that of "--drive="
    // falls through to the usage message below.
    const bool letterOnly =
        !text.empty() && IsAsciiLetter(text[0]) && (text.size() == 1 || text.substr(1) == ":");
    if (letterOnly) {
        // The folder is left untouched, and AddDrive passes a fresh DriveChoice, so a letter given
        // alone stays distinguishable from one given with a folder.
        drive.letter = UpperLetter(text[0]);
        return true;
    }
    // The length test comes first, which keeps text[1] in range. It also refuses "C=", whose size
    // of 2 leaves no folder text.
    if (text.size() <= kFolderStart || text[1] != '=' || !IsAsciiLetter(text[0])) {
        error = "--drive wants L=DIR (a drive letter and a folder) or a letter alone: '" +
                Shown(text, Source::Host) + "'";
        return false;
    }
    // Compared before any folder is resolved, because this root is a marker for the catalogs drive
    // and not a path to look up on the host. A real folder spelled the same way has to be written
    // differently, for instance with "./" in front.
    if (text.substr(kFolderStart) == plat::dos::kCatalogsDriveRoot) {
        drive.folder = std::string(plat::dos::kCatalogsDriveRoot);
        drive.letter = UpperLetter(text[0]);
        return true;
    }
    std::string reason;
    const std::optional<std::string> folder =
        ResolveFolder(std::string(text.substr(kFolderStart)), reason);
    if (!folder) {
        error = "--drive " + Shown(text, Source::Host) + ": " + reason;
        return false;
    }
    // The drive is filled in only once the folder has resolved, so a failure leaves it as it was
    // passed in.
    drive.folder = *folder;
    drive.letter = UpperLetter(text[0]);
    return true;
}

// Adds one --drive value to the list, which keeps command-line order; a rejected value leaves the
// list unchanged.
bool AddDrive(std::string_view text, Options& options, std::string& error) {
    DriveChoice drive;
    if (!ParseDrive(text, drive, error)) {
        return false;
    }
    // Letters were capitalized by ParseDrive, so "c=/a" followed by "C:" counts as the same drive
    // and is refused, even though one names a folder and the other does not.
    for (const DriveChoice& earlier : options.drives) {
        if (earlier.letter == drive.letter) {
            error = std::string("drive ") + drive.letter + ": is given twice";
            return false;
        }
    }
    options.drives.push_back(drive);
    return true;
}

// Takes a DIR word. Order matters, since folders are given drive letters in turn, and no check is
// made for a folder listed twice.
bool AddFolder(std::string_view text, Options& options, std::string& error) {
    std::string reason;
    const std::optional<std::string> folder = ResolveFolder(std::string(text), reason);
    if (!folder) {
        error = Shown(text, Source::Host) + ": " + reason;
        return false;
    }
    options.folders.push_back(*folder);
    return true;
}

// A repeated --archives replaces the earlier list instead of adding to it.
bool SetArchives(std::string_view text, Options& options, std::string& error) {
    options.archives = ParseArchiveKinds(std::string(text));
    // Tests whether a value is present, not whether it is nonzero: "none" yields 0 and is
    // accepted. An absent value is kept for the case where the option is not given and the saved
    // switches apply.
    if (!options.archives) {
        error = "--archives wants a comma list of ARC, ARJ, LZH, DWC, PAK, ZIP, ZOO, or all, "
                "or none: '" +
                Shown(text, Source::Host) + "'";
        return false;
    }
    return true;
}

// The extensions are parsed into a local list first, so Options changes only on success. As the
// member is optional, an empty list still counts as given, and main then does not call
// LoadZipNames.
bool SetZipNames(std::string_view text, Options& options, std::string& error) {
    std::vector<std::string> extensions;
    if (!plat::dos::ParseZipNames(text, plat::dos::ZipNamesSource::Option, extensions, error)) {
        return false;
    }
    options.zipNames = std::move(extensions);
    return true;
}

// Checks the length of the SPEC but not its meaning; a SPEC with characters outside the code page
// is accepted here and main's PlanOf has notes made about it.
bool SetSpec(std::string_view text, Options& options, std::string& error) {
    bool allMapped = true;
    // The length is that of the code page text, not of the UTF-8 typed, since a letter that takes
    // two bytes in UTF-8 may take one after conversion.
    const std::size_t characters = AnsiFromUtf8(text, allMapped).size();
    if (characters > kMostSpecCharacters) {
        error = "SPEC is " + std::to_string(characters) +
                " characters long; the search field holds at most " +
                std::to_string(kMostSpecCharacters) + " (and only the first 255 are read)";
        return false;
    }
    // The text is kept as typed because PlanOf converts it itself and hands both forms to
    // SpecNotes.
    options.spec = std::string(text);
    return true;
}

// An option that takes a value: "--name VALUE", "--name=VALUE", "-x VALUE" or "-xVALUE".
struct ValueOption {
    // Includes the leading dashes, as TakeValue compares it directly with the argument.
    std::string_view longName;
    std::string_view shortName; // empty: none
};

// True when arg is this option; then value holds its value, or missing says it has none.
bool TakeValue(const ValueOption& option, std::string_view arg, int& index, int argc,
               const char* const* argv, std::string_view& value, bool& missing) {
    // Reset on each call because TakeOption tries several options in a row with the same variable.
    missing = false;
    const std::string_view& longName = option.longName;
    const std::string_view& shortName = option.shortName;
    // Requiring '=' right after the name keeps "--catalogs" from being read as "--catalog": the
    // character at index 9 is 's'. The value may be empty, as in "--label=", and callers have to
    // deal with that.
    if (arg.size() > longName.size() && arg.starts_with(longName) && arg[longName.size()] == '=') {
        value = arg.substr(longName.size() + 1);
        return true;
    }
    // Handles the joined form: "-dC=/home" gives "C=/home". A long option cannot match here,
    // because its second character is a dash. An '=' after the short name is kept as part of the
    // value.
    if (!shortName.empty() && arg.size() > shortName.size() && arg.starts_with(shortName)) {
        value = arg.substr(shortName.size());
        return true;
    }
    if (arg != longName && (shortName.empty() || arg != shortName)) {
        return false;
    }
    // Still returns true, so that the caller reports the missing value instead of trying the
    // remaining options and calling the word unknown.
    if (index + 1 >= argc) {
        missing = true;
        return true;
    }
    // Advances the caller's loop index so that ParseOptions does not see the value again as a
    // word. The next argument is taken whatever it looks like, so in "--drive --host" the value is
    // "--host".
    value = argv[++index];
    return true;
}

// The two options with a short form; the others below pass an empty short name, which TakeValue
// skips.
constexpr ValueOption kDriveOption{"--drive", "-d"};
constexpr ValueOption kArchivesOption{"--archives", "-a"};
constexpr ValueOption kCodePageOption{"--codepage", ""};
constexpr ValueOption kZipNamesOption{"--zip-names", ""};
constexpr ValueOption kCatalogOption{"--catalog", ""};
constexpr ValueOption kLabelOption{"--label", ""};
constexpr ValueOption kForgetOption{"--forget", ""};

bool SetCatalogSource(std::string_view text, Options& options, std::string& error) {
    std::string reason;
    const std::optional<std::string> source = ResolveFolder(std::string(text), reason);
    if (!source) {
        error = "--catalog " + Shown(text, Source::Host) + ": " + reason;
        return false;
    }
    // The action changes only after the source has resolved. The absolute path is what MakeCatalog
    // mounts as its drive and records as the volume's source.
    options.action = Action::Catalog;
    options.catalogSource = *source;
    return true;
}

// One option word; false on a usage error.
bool TakeOption(std::string_view arg, int& index, int argc, const char* const* argv,
                Options& options, bool& json, std::string& error) {
    // Views into argv, so a value stays valid for as long as the arguments do; whatever has to
    // outlast parsing is copied into a std::string.
    std::string_view value;
    bool missing = false;
    if (arg == "--help" || arg == "-h") {
        options.action = Action::Help;
    } else if (arg == "--version" || arg == "-V") {
        options.action = Action::Version;
    } else if (arg == "--print0" || arg == "-0") {
        options.print0 = true;
    } else if (arg == "--host") {
        // Shares one field with --both, so the later of the two wins.
        options.form = Form::Host;
    } else if (arg == "--both") {
        options.form = Form::Both;
    } else if (arg == "--json") {
        // Held in a separate flag instead of the form field, so that ParseOptions can detect a
        // clash with --host or --both in whichever order they were given.
        json = true;
    } else if (arg == "--all-drives") {
        options.allDrives = true;
    } else if (arg == "--catalogs-drive") {
        options.catalogsDrive = true;
    } else if (arg == "--catalogs") {
        options.action = Action::ListCatalogs;
    } else if (TakeValue(kCatalogOption, arg, index, argc, argv, value, missing)) {
        // Only the absence of a value is caught here; an empty one goes on to ResolveFolder.
        if (missing) {
            error = "--catalog wants a folder or an image";
            return false;
        }
        return SetCatalogSource(value, options, error);
    } else if (TakeValue(kLabelOption, arg, index, argc, argv, value, missing) ||
               TakeValue(kForgetOption, arg, index, argc, argv, value, missing)) {
        // An empty label is refused as well, so "--label=" and a final "--label" give the same
        // message.
        if (missing || value.empty()) {
            // Names the option as typed without its value: "--forget=" becomes "--forget". Without
            // an '=', find returns npos and the whole word is used.
            error = std::string(arg.substr(0, arg.find('='))) + " wants a label";
            return false;
        }
        // The branch is shared, so the word itself tells which option matched. --label leaves the
        // action alone and can therefore stand before or after --catalog.
        if (arg.starts_with(kForgetOption.longName)) {
            options.action = Action::Forget;
        }
        options.label = std::string(value);
    } else if (TakeValue(kDriveOption, arg, index, argc, argv, value, missing)) {
        if (missing) {
            error = "--drive wants a value";
            return false;
        }
        return AddDrive(value, options, error);
    } else if (TakeValue(kArchivesOption, arg, index, argc, argv, value, missing)) {
        if (missing) {
            error = "--archives wants a value";
            return false;
        }
        return SetArchives(value, options, error);
    } else if (TakeValue(kCodePageOption, arg, index, argc, argv, value, missing)) {
        if (missing || value.empty()) {
            error = "--codepage wants a value";
            return false;
        }
        // The name is not checked here; main does that later through ChooseCodePage, which can
        // also fall back to the environment.
        options.codePage = std::string(value);
    } else if (TakeValue(kZipNamesOption, arg, index, argc, argv, value, missing)) {
        if (missing) {
            error = "--zip-names wants a value";
            return false;
        }
        return SetZipNames(value, options, error);
    } else {
        error = "unknown option '" + Shown(arg, Source::Host) + "'";
        return false;
    }
    return true;
}

} // namespace

// Combines the listed kinds into one set of flags; naming a kind twice has no further effect. An
// unknown or empty word rejects the whole list, so a partial set is not returned.
std::optional<unsigned> ParseArchiveKinds(const std::string& text) {
    const std::string upper = UpperCased(text);
    // "all" and "none" count only as the whole text: "zip,all" fails, because KindOf does not know
    // "all".
    if (upper == "ALL") {
        return kAllKinds;
    }
    if (upper == "NONE") {
        return 0U;
    }
    unsigned kinds = 0;
    size_t start = 0;
    // The bound includes text.size() so that an empty last word is still examined. For "ZIP," the
    // first pass ends with start at 4, equal to the size, and the second finds an empty word and
    // fails. Empty text fails in the same way.
    while (start <= text.size()) {
        // Without a further comma, find returns npos and min turns it into the end of the text.
        // For "arc,zip" the commas come out as 3 and then 7, and start becomes 8, which ends the
        // loop.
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

// Expects argv[0] to be the program name and starts after it. Options and words may be mixed
// freely, as in "*.txt -a zip /home".
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    std::vector<std::string_view> words;
    bool optionsEnded = false;
    bool json = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view arg = argv[index];
        // A lone "-" and an empty argument count as words, and after "--" so does anything else,
        // which allows a SPEC that begins with a dash.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (!TakeOption(arg, index, argc, argv, options, json, error)) {
            return false;
        } else if (options.action == Action::Help || options.action == Action::Version) {
            // Help and version end parsing at once, so nothing after them is examined and no SPEC
            // is required. An error in an earlier option has already been reported by then.
            return true;
        }
    }
    // Checked after the loop, when print0 and form have their final values, so the order of the
    // options makes no difference.
    if (json && (options.print0 || options.form != Form::Dos)) {
        error = "--json goes with none of -0, --host and --both";
        return false;
    }
    if (json) {
        options.form = Form::Json;
    }
    // The catalog actions take their operands as option values, so a stray word is reported
    // instead of being silently ignored.
    if (options.action != Action::Search) {
        if (!words.empty()) {
            error = "no SPEC or DIR goes with --catalog, --catalogs or --forget: '" +
                    Shown(words.front(), Source::Host) + "'";
            return false;
        }
        return true;
    }
    if (words.empty()) {
        error = "no SPEC given";
        return false;
    }
    if (!SetSpec(words.front(), options, error)) {
        return false;
    }
    // Starts at 1 because word 0 is the SPEC. Folders are resolved here, after the options, and
    // the first bad one stops parsing.
    for (size_t i = 1; i < words.size(); ++i) {
        if (!AddFolder(words[i], options, error)) {
            return false;
        }
    }
    return true;
}

} // namespace cli
