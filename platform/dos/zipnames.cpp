// The extensions besides .ZIP whose files the ZIP reader reads, and the parsing of their list
// from the command line, the environment or WIN.INI.
#include "platform/dos/zipnames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/internal.h"
#include "platform/dos/state.h"
#include "platform/kernel/kernel.h"

namespace plat::dos {
namespace {

// Turns a comma-separated list of file extensions into the DOS extensions that IsZipName looks up.
// ParseZipNames cuts the text at the commas and AddEntry judges the pieces in order; the first bad
// one refuses the whole text. Parsing fills only the caller's list. SetZipNames puts a list into
// the shared state that lookups read, and LoadZipNames does both steps for the environment or
// WIN.INI. A new list replaces the old one and is not merged with it.
constexpr std::size_t kDosExtensionChars = 3;
constexpr char kListSeparator = ',';
constexpr char kDot = '.';
constexpr char kZipNamesVariable[] = "TQWFIND_ZIP_NAMES";
constexpr char kProgramSection[] = "tqwfind";
constexpr char kZipNamesKey[] = "ZipNames";
constexpr int kZipNamesValueSize = 1024;

// The extensions the other readers take: a file of these is never handed to the ZIP reader.
constexpr std::array<std::string_view, 6> kOtherKinds{"ARC", "ARJ", "LZH", "DWC", "PAK", "ZOO"};

std::vector<std::string>& List() {
    return detail::State().zipNames;
}

std::string_view SourceName(ZipNamesSource source) {
    switch (source) {
    case ZipNamesSource::Option:
        return "--zip-names";
    case ZipNamesSource::Environment:
        return kZipNamesVariable;
    case ZipNamesSource::WinIni:
        return "ZipNames= of [tqwfind] in WIN.INI";
    }
    return "";
}

// An entry as it may be shown: printable ASCII as it is, every other byte as \xHH.
std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // Without the unsigned byte, a char from 0x80 up could be negative and print as more than
        // two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 0x7f) {
            shown += c;
        } else {
            // Room for the backslash, the x, two digits and the closing NUL: a line feed becomes
            // \x0A.
            std::array<char, 5> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
            shown += hex.data();
        }
    }
    return shown;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // A character that is no blank exists here, so the backward search finds one too: " jar " has
    // first 1 and last 3, giving a length of 3.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only text is upper-cased, so word must be passed in capitals. The lengths must agree as well:
// "commons" is not COMMON.
bool SameWord(std::string_view text, std::string_view word) {
    return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                      [](char a, char b) { return detail::UpperAscii(a) == b; });
}

// The DOS extension an entry stands for; empty when the entry is no extension.
std::string DosExtensionOf(std::string_view entry) {
    if (!entry.empty() && entry.front() == kDot) {
        entry.remove_prefix(1);
    }
    std::string upper;
    for (const char c : entry) {
        const char u = detail::UpperAscii(c);
        // Characters past the third are checked too, since the cut comes last: "docx" passes whole
        // and then becomes DOC, while one bad character anywhere refuses the entry.
        if (!detail::IsDosNameChar(static_cast<unsigned char>(u))) {
            return {};
        }
        upper += u;
    }
    return upper.substr(0, kDosExtensionChars);
}

// ZIP is dropped without a fault, because the list holds only what comes besides it; "zipx", cut
// to ZIP, goes the same way.
void AddOnce(std::vector<std::string>& list, std::string extension) {
    if (extension != "ZIP" && std::find(list.begin(), list.end(), extension) == list.end()) {
        list.push_back(std::move(extension));
    }
}

bool AddEntry(std::string_view entry, std::vector<std::string>& list, std::string& fault) {
    if (SameWord(entry, "COMMON")) {
        for (const std::string_view name : CommonZipNames()) {
            AddOnce(list, DosExtensionOf(name));
        }
        return true;
    }
    std::string extension = DosExtensionOf(entry);
    if (extension.empty()) {
        fault = "'" + Shown(entry) +
                "' is no file extension (letters, digits and !#$%&'()-@^_`{}~ only)";
        return false;
    }
    // The test comes after the cut, so "arcx" is refused as ARC.
    if (std::find(kOtherKinds.begin(), kOtherKinds.end(), extension) != kOtherKinds.end()) {
        fault = "'" + Shown(entry) + "' is read as " + extension + " (tick that archive kind)";
        return false;
    }
    AddOnce(list, std::move(extension));
    return true;
}

} // namespace

const std::vector<std::string_view>& CommonZipNames() {
    static const std::vector<std::string_view> names{
        "JAR", "WAR", "EAR", "WHL", "EGG", "APK", "AAR",   "EPUB", "DOCX", "XLSX", "PPTX",
        "ODT", "ODS", "ODP", "ODG", "XPI", "CBZ", "NUPKG", "VSIX", "KMZ",  "3MF",  "IPA"};
    return names;
}

bool ParseZipNames(std::string_view text, ZipNamesSource source,
                   std::vector<std::string>& dosExtensions, std::string& error) {
    dosExtensions.clear();
    const std::string_view whole = Trimmed(text);
    // NONE counts only as the whole text; as one entry among others it is parsed like any
    // extension.
    if (SameWord(whole, "NONE")) {
        return true;
    }
    std::string fault;
    std::size_t start = 0;
    // The <= lets an empty last piece through to AddEntry, so "jar," is refused: after the comma
    // at 3, start is 4, equal to the size.
    while (start <= whole.size()) {
        const std::size_t comma = std::min(whole.find(kListSeparator, start), whole.size());
        if (!AddEntry(Trimmed(whole.substr(start, comma - start)), dosExtensions, fault)) {
            // Entries accepted before the bad one are dropped, so a caller never gets half a list.
            dosExtensions.clear();
            error = std::string(SourceName(source)) + ": " + fault;
            return false;
        }
        start = comma + 1;
    }
    return true;
}

void SetZipNames(std::vector<std::string> dosExtensions) {
    List() = std::move(dosExtensions);
}

const std::vector<std::string>& ZipNames() {
    return List();
}

bool LoadZipNames(std::string& error) {
    std::vector<std::string> list;
    bool parsed = true;
    if (const char* value = std::getenv(kZipNamesVariable); value != nullptr && *value != '\0') {
        parsed = ParseZipNames(value, ZipNamesSource::Environment, list, error);
    } else {
        std::string line(static_cast<std::size_t>(kZipNamesValueSize), '\0');
        const int16_t length =
            GetProfileString(kProgramSection, kZipNamesKey, "", line.data(), kZipNamesValueSize);
        // Cuts the buffer to the length reported; a negative one would turn into a huge size
        // without the max.
        line.resize(static_cast<std::size_t>(std::max<int16_t>(length, 0)));
        // An empty or blank value means no list. ParseZipNames would refuse it as an empty entry.
        if (!Trimmed(line).empty()) {
            parsed = ParseZipNames(line, ZipNamesSource::WinIni, list, error);
        }
    }
    // Runs after a failed parse too: the list is empty then and clears whatever was set before.
    SetZipNames(std::move(list));
    return parsed;
}

} // namespace plat::dos

BOOL IsZipName(LPCSTR lpszExtension) {
    if (lpszExtension == nullptr || *lpszExtension != '.') {
        return FALSE;
    }
    // The rest after the dot is compared whole and with its case: ".DOC" matches DOC, ".doc" and
    // ".DOCX" do not.
    const std::string_view extension(lpszExtension + 1);
    const std::vector<std::string>& list = plat::dos::ZipNames();
    return std::find(list.begin(), list.end(), extension) != list.end() ? TRUE : FALSE;
}
