// How the system reads a SPEC: the template and its split form, made by the system's own
// template code from a copy of SPEC, and said in words.
#include "app/cli/notes.h"

#include <algorithm>
#include <cstring>

#include "app/cli/text.h"
#include "search/search.h"

namespace cli {

namespace {

constexpr std::size_t kNameChars = 8;
constexpr std::size_t kExtensionChars = 3;

// A SPEC is quoted in a note up to this many bytes, then "...".
constexpr std::size_t kMostQuoted = 40;

// The limit counts bytes of the raw text, before Shown converts or escapes it: 41 bytes are quoted
// as the first 40 and "...", while 40 are quoted whole.
std::string Quoted(std::string_view text, Source source) {
    if (text.size() > kMostQuoted) {
        return "'" + Shown(text.substr(0, kMostQuoted), source) + "...'";
    }
    return "'" + Shown(text, source) + "'";
}

// For text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// string is erased. ReadAs relies on that to see an empty name or extension.
std::string TrimmedBlanks(const char* text) {
    std::string part(text);
    part.erase(part.find_last_not_of(' ') + 1);
    return part;
}

// The system's reading of SPEC: "name 'ANNUAL R' and extension 'POR'". The search
// state it passes through is put back as it was.
std::string ReadAs(std::string_view ansi) {
    // maketemplate takes its input from szSearchSpec and leaves its result in szTemplate, both
    // shared with the search, so both are saved whole before they are overwritten.
    char savedSpec[sizeof szSearchSpec];
    char savedTemplate[sizeof szTemplate];
    std::memcpy(savedSpec, szSearchSpec, sizeof savedSpec);
    std::memcpy(savedTemplate, szTemplate, sizeof savedTemplate);
    // One byte is kept for the closing NUL; a longer SPEC is cut here.
    const std::size_t length = std::min(ansi.size(), sizeof szSearchSpec - 1);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = ansi[i];
        // Only a to z are raised; code page letters such as an accented e go through unchanged.
        szSearchSpec[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    szSearchSpec[length] = '\0';
    maketemplate();
    fullfilename read{};
    makefullname(&read, szTemplate);
    // The parts are already in the local read, so the shared buffers can be restored before the
    // text is built.
    std::memcpy(szSearchSpec, savedSpec, sizeof savedSpec);
    std::memcpy(szTemplate, savedTemplate, sizeof savedTemplate);

    const std::string name = TrimmedBlanks(read.filename);
    const std::string extension = TrimmedBlanks(read.fileextension);
    std::string said =
        name.empty() ? std::string("a name of blanks") : "name " + Quoted(name, Source::Ansi);
    said += extension.empty() ? " and no extension"
                              : " and extension " + Quoted(extension, Source::Ansi);
    return said;
}

// The last part of SPEC as a Linux user sees it: after the last '\', '/' or ':'.
std::string_view LastPart(std::string_view spec) {
    // "C:\DOCS\*.TXT" gives "*.TXT". A SPEC that ends in a separator gives an empty part.
    const std::size_t cut = spec.find_last_of("\\/:");
    return cut == std::string_view::npos ? spec : spec.substr(cut + 1);
}

// Stars are left out of the length because they stand for any number of characters: "ANNUAL*"
// counts as 6.
std::size_t CountWithoutStars(std::string_view part) {
    return part.size() - static_cast<std::size_t>(std::count(part.begin(), part.end(), '*'));
}

// Compares the name with 8 and the text between the first and second dot with 3. "REPORT.DOCX" is
// true because DOCX has 4, "REPORT*.DOC" is false, and a blank anywhere is enough for true.
bool LongerThan83(std::string_view last) {
    const std::size_t dot = last.find('.');
    // Without a dot this is npos, and substr then takes the whole part as the name.
    const std::string_view name = last.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
    const std::string_view firstExtension = extension.substr(0, extension.find('.'));
    return CountWithoutStars(name) > kNameChars ||
           CountWithoutStars(firstExtension) > kExtensionChars ||
           last.find(' ') != std::string_view::npos;
}

// A '*' with more after it in its part: "*A", "A*B.C", "*.T*".
bool StarInside(std::string_view last) {
    const std::size_t dot = last.find('.');
    for (std::size_t i = 0; i < last.size(); ++i) {
        // A star at the very end has nothing after it and is passed over.
        if (last[i] != '*' || i + 1 == last.size()) {
            continue;
        }
        const char next = last[i + 1];
        const bool inName = dot == std::string_view::npos || i < dot;
        // In the name a star may be followed by the dot or another star; in the extension any
        // following character counts. For "A*B.C" the star at 1 is followed by B, so the result is
        // true; for "*.*" it is false.
        if (!inName || (next != '.' && next != '*')) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> SpecNotes(std::string_view typed, std::string_view ansi, bool allMapped) {
    std::vector<std::string> notes;
    const std::string spec = Quoted(typed, Source::Host);
    // Read from the whole SPEC, folder part included, since that is what the search gets; the
    // checks below mostly look at the last part.
    const std::string readAs = ReadAs(ansi);
    const std::string_view last = LastPart(ansi);
    // The sizes differ exactly when a separator was found: "C:*.DOC" has 7 characters and its last
    // part 5.
    if (last.size() != ansi.size()) {
        notes.push_back("SPEC is a name, not a path: it is matched in every folder of the drives "
                        "searched, and its folder part counts as part of the name (" +
                        spec + " is read as " + readAs +
                        "); give the folder after SPEC: tqwfind-cli SPEC DIR");
    }
    if (LongerThan83(last)) {
        notes.push_back("names are 8.3 names, with no blanks; longer names are seen through "
                        "aliases such as ANNUAL~1.DOC for 'Annual Report.docx' (" +
                        spec + " is read as " + readAs + ")");
    }
    if (std::count(last.begin(), last.end(), '.') > 1) {
        notes.push_back("an 8.3 name has one dot, and no name has the extension this gives (" +
                        spec + " is read as " + readAs + ")");
    }
    // The two star notes exclude each other. The second one tests the closing words of ReadAs, so
    // a change to that wording must be made here too.
    if (StarInside(last)) {
        notes.push_back("'*' fills the rest of its part and stops at the dot; what follows "
                        "it begins the extension (" +
                        spec + " is read as " + readAs + ")");
    } else if (last.find('*') != std::string_view::npos &&
               last.find('.') == std::string_view::npos && readAs.ends_with(" and no extension")) {
        notes.push_back("without a dot, '*' matches names that have no extension only (" + spec +
                        " is read as " + readAs + "); add '.*' for names with any extension");
    }
    if (!allMapped) {
        notes.push_back(spec + " holds characters outside the Windows code page (1252); each "
                               "is read as '?', which matches any one character");
    }
    // Several notes may apply to one SPEC and come in the order of the checks; the list is empty
    // when none does.
    return notes;
}

} // namespace cli
