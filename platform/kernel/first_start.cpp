// The first WIN.INI: the drive table and the associations that Run uses, written once.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/kernel/first_start.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char kWindowsProfile[] = "WIN.INI";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kOpener[] = "xdg-open"; // the desktop's default application for a file

constexpr std::string_view kComment =
    "; WIN.INI, written at the first start of tqwfind: the drive table and the associations "
    "that Run uses (^ is the file's name without its extension)";

// The document kinds of old disk and CD collections, each opened by the desktop's default
// application.
constexpr std::string_view kDocumentKinds[] = {
    "TXT", "DOC", "PDF", "HTM", "BMP", "GIF", "JPG", "PNG", "WRI", "INI", "ZIP", "RTF",
    "CSV", "XLS", "PPT", "ODT", "LOG", "DIZ", "NFO", "ME",  "1ST", "PCX", "TIF", "ICO",
    "WAV", "MID", "MP3", "MPG", "AVI", "MOV", "PS",  "EPS", "XML", "TAR", "GZ",  "TGZ",
};

// Whether a profile line "C=" + folder gives the folder back whole: a line break would end the
// line and start others of its own, and blanks at its ends are dropped when it is read.
bool FitsOneProfileValue(std::string_view folder) {
    constexpr std::string_view kLineBreaks = "\r\n";
    constexpr std::string_view kEndBlanks = " \t";
    return !folder.empty() && folder.find_first_of(kLineBreaks) == std::string_view::npos &&
           kEndBlanks.find(folder.front()) == std::string_view::npos &&
           kEndBlanks.find(folder.back()) == std::string_view::npos;
}

void AppendLine(std::string& text, std::string_view line) {
    text.append(line);
    text.append(kLineEnd);
}

std::string FirstWinIniText() {
    std::string text;
    AppendLine(text, kComment);
    const std::string home = plat::kernel::HomeFolder();
    // Without a home folder that a line can hold, the drive table's own default holds.
    if (FitsOneProfileValue(home)) {
        AppendLine(text, "[Drives]");
        AppendLine(text, "C=" + home);
    }
    AppendLine(text, "[EXTENSIONS]");
    for (std::string_view kind : kDocumentKinds) {
        std::string line(kind);
        line += '=';
        line += kOpener;
        line += " ^.";
        line += kind;
        AppendLine(text, line);
    }
    return text;
}

// Says on standard error that the first WIN.INI could not be written (errno says why): Run
// then finds no associations.
void SayNotWritten(const std::string& path) {
    std::fprintf(stderr, "%s: the first WIN.INI could not be written: %s: %s\n",
                 program_invocation_short_name, path.c_str(), std::strerror(errno));
}

plat::FirstWinIniHook placeHook = nullptr;

} // namespace

namespace plat {

FirstStart WriteFirstWinIni() {
    const std::string folder = WindowsDirectory();
    const std::string path = folder + '/' + kWindowsProfile;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return FirstStart::AlreadyThere;
    }
    if (!kernel::MakeDirectories(folder)) {
        SayNotWritten(path);
        return FirstStart::Failed;
    }
    // Never over a file that another start wrote meanwhile.
    const kernel::NewFile written =
        kernel::WriteNewFile(path, FirstWinIniText(), kernel::Placement::CreateOnly, placeHook);
    switch (written) {
    case kernel::NewFile::Written:
        return FirstStart::Written;
    case kernel::NewFile::AlreadyThere:
        return FirstStart::AlreadyThere;
    case kernel::NewFile::Failed:
        break;
    }
    SayNotWritten(path);
    return FirstStart::Failed;
}

void SetFirstWinIniHook(FirstWinIniHook hook) {
    placeHook = hook;
}

} // namespace plat
