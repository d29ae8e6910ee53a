// Found lines to records. A member line is "member found in C:\DIR\ARCHIVE.ZIP": DOS paths
// hold no blanks, so the last " found in " is the one the system put there.
#include "app/cli/records.h"

#include "app/cli/codepage.h"
#include "app/cli/json.h"
#include "platform/dos/dos.h"

namespace cli {

namespace {

constexpr std::string_view kFoundIn = " found in ";
constexpr std::string_view kMemberSeparator = "//";

bool IsDosPath(std::string_view text) {
    return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

// The host form of a found line; false when its DOS path does not resolve.
bool AppendHostForm(std::string& record, const FoundLine& found,
                    const std::optional<plat::StoredMemberName>& stored, Controls controls) {
    std::string host;
    if (!plat::dos::DosToHost(found.dosPath, host)) {
        return false;
    }
    AppendShown(record, host, Source::Host, controls);
    if (found.inArchive) {
        record += kMemberSeparator;
        AppendStoredMember(record, found, stored, controls);
    }
    return true;
}

} // namespace

namespace {

// Where the last " found in " of the line begins, or npos. Every one ends in a blank, so when
// the line's last blank ends one, that one is the last; only a line whose last blank ends
// none (a file line, mostly blank-free) is searched whole.
std::size_t LastFoundIn(std::string_view line) {
    const std::size_t lastBlank = line.rfind(' ');
    if (lastBlank == std::string_view::npos) {
        return std::string_view::npos;
    }
    const std::size_t end = lastBlank + 1;
    if (end >= kFoundIn.size() && line.substr(end - kFoundIn.size(), kFoundIn.size()) == kFoundIn) {
        return end - kFoundIn.size();
    }
    return line.rfind(kFoundIn);
}

} // namespace

FoundLine SplitFoundLine(std::string_view line) {
    const std::size_t at = LastFoundIn(line);
    if (at != std::string_view::npos && IsDosPath(line.substr(at + kFoundIn.size()))) {
        return {true, line.substr(0, at), line.substr(at + kFoundIn.size())};
    }
    return {false, {}, line};
}

void AppendLine(std::string& out, std::string_view line,
                const std::optional<plat::StoredMemberName>& stored, Controls controls) {
    if (CodePageIsSystems()) {
        // Every part of the line is then read as the system's code page: the line as a whole
        // is the same text, and needs no split.
        AppendShown(out, line, Source::Ansi, controls);
        return;
    }
    const FoundLine found = SplitFoundLine(line);
    if (!found.inArchive) {
        AppendShown(out, line, Source::Ansi, controls);
        return;
    }
    AppendMemberName(out, found.member,
                     stored && stored->utf8 ? Stored::SystemText : Stored::CodePage, controls);
    AppendShown(out, line.substr(found.member.size()), Source::Ansi, controls);
}

void AppendStoredMember(std::string& out, const FoundLine& found,
                        const std::optional<plat::StoredMemberName>& stored, Controls controls) {
    if (stored) {
        AppendMemberName(out, stored->bytes, stored->utf8 ? Stored::Utf8 : Stored::CodePage,
                         controls);
    } else {
        AppendMemberName(out, found.member, Stored::CodePage, controls);
    }
}

bool MakeRecord(std::string_view line, const std::optional<plat::StoredMemberName>& stored,
                Form form, Controls controls, char terminator, std::string& record,
                std::string& error) {
    record.clear();
    if (form == Form::Json) {
        return MakeJsonRecord(line, stored, record, error);
    }
    if (form != Form::Host) {
        AppendLine(record, line, stored, controls);
    }
    if (form != Form::Dos) {
        if (form == Form::Both) {
            record += terminator == '\0' ? '\0' : '\t';
        }
        const FoundLine found = SplitFoundLine(line);
        if (!AppendHostForm(record, found, stored, controls)) {
            error = Shown(found.dosPath, Source::Ansi) +
                    ": no host path (it changed during the search)";
            return false;
        }
    }
    record += terminator;
    return true;
}

} // namespace cli
