// Found lines to records. A member line is "member found in C:\DIR\ARCHIVE.ZIP": DOS paths
// hold no blanks, so the last " found in " is the one the system put there.
#include "app/cli/records.h"

#include <string_view>

#include "platform/dos/dos.h"

namespace cli {

namespace {

constexpr std::string_view kFoundIn = " found in ";
constexpr std::string_view kMemberSeparator = "//";

struct FoundLine {
    bool inArchive = false;
    std::string_view member; // the member's name as the archive stores it
    std::string_view dosPath;
};

bool IsDosPath(std::string_view text) {
    return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

FoundLine Split(std::string_view line) {
    const std::size_t at = line.rfind(kFoundIn);
    if (at != std::string_view::npos && IsDosPath(line.substr(at + kFoundIn.size()))) {
        return {true, line.substr(0, at), line.substr(at + kFoundIn.size())};
    }
    return {false, {}, line};
}

// The host form of a found line; false when its DOS path does not resolve.
bool AppendHostForm(std::string& record, const FoundLine& found, Controls controls) {
    std::string host;
    if (!plat::dos::DosToHost(found.dosPath, host)) {
        return false;
    }
    AppendShown(record, host, Source::Host, controls);
    if (found.inArchive) {
        record += kMemberSeparator;
        AppendShown(record, found.member, Source::Ansi, controls);
    }
    return true;
}

} // namespace

bool MakeRecord(const char* line, Form form, Controls controls, char terminator,
                std::string& record, std::string& error) {
    record.clear();
    if (form != Form::Host) {
        AppendShown(record, line, Source::Ansi, controls);
    }
    if (form != Form::Dos) {
        if (form == Form::Both) {
            record += terminator == '\0' ? '\0' : '\t';
        }
        const FoundLine found = Split(line);
        if (!AppendHostForm(record, found, controls)) {
            error = Shown(found.dosPath, Source::Ansi) +
                    ": no host path (it changed during the search)";
            return false;
        }
    }
    record += terminator;
    return true;
}

} // namespace cli
