// The first WIN.INI: the drive table and the associations that Run uses, written once.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/first_start.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"

namespace {

using plat::kernel::UniqueFd;

constexpr char kWindowsProfile[] = "WIN.INI";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kOpener[] = "xdg-open"; // the desktop's default application for a file
constexpr mode_t kNewFileMode = 0666;  // less the user's umask
constexpr int kTempNameTries = 100;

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

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// A fresh file beside the profile, holding the whole text on disk; "" when none could be made.
std::string WriteTemporary(const std::string& path, std::string_view text) {
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const std::string temp =
            path + ".~" + std::to_string(::getpid()) + '.' + std::to_string(attempt);
        UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
        if (!fd.Valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        if (WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0 && fd.Close()) {
            return temp;
        }
        ::unlink(temp.c_str());
        return {};
    }
    return {};
}

// Puts temp in place under path unless path exists: a file that another start wrote
// meanwhile is left as it is. Errno EEXIST when it was there.
bool PlaceWithoutReplacing(const std::string& temp, const std::string& path) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link is just as exclusive.
    return ::link(temp.c_str(), path.c_str()) == 0;
}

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
        return FirstStart::Failed;
    }
    const std::string temp = WriteTemporary(path, FirstWinIniText());
    if (temp.empty()) {
        return FirstStart::Failed;
    }
    const bool placed = PlaceWithoutReplacing(temp, path);
    const int placeError = errno;
    ::unlink(temp.c_str()); // after a link, or when nothing was placed
    if (placed) {
        return FirstStart::Written;
    }
    return placeError == EEXIST ? FirstStart::AlreadyThere : FirstStart::Failed;
}

} // namespace plat
