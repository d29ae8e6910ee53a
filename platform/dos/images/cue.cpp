// CUE sheets. A sheet is lines of commands; the ones read here:
//   FILE "NAME.BIN" BINARY        the file the tracks after it are in
//   TRACK 01 MODE1/2352           a track and its sector format (AUDIO tracks are passed over)
//   INDEX 01 mm:ss:ff             where the track starts in its file (75 frames a second)
// The data file is looked for only in the sheet's own folder, by a plain name, opened without
// following a link, and taken only when it is a regular file (never a device or a FIFO).
#include "platform/dos/images/cue.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/dos/images/bytes.h"
#include "platform/dos/images/rawcd.h"

namespace plat::dos::image {
namespace {

// Turns the text of a CUE sheet into an ISO 9660 volume. LooksLikeCueSheet is a cheap test on the
// first bytes; OpenCueSheet does the work: it reads the sheet, has ParseCueSheet pick the first
// data track, opens the file that track names, and hands OpenIso9660 a byte source covering just
// that track. Positions stay in sectors until OpenCueSheet multiplies them by the sector size of
// the track's mode. Failures travel back as an empty result, with the reason in `why`.
constexpr std::uint64_t kFramesPerSecond = 75;
constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::size_t kMostFolderScan = 65536;

// The words of one line; a word in double quotes may hold blanks.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // The cast matters: isspace is undefined for a negative char, which bytes of 0x80 and up
        // can be. The carriage return of a CRLF line counts as a blank here, so it does not stick
        // to an unquoted last word.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            // For FILE "A B.BIN" BINARY, i is 5 and end is 13, so 7 characters are taken and
            // scanning resumes at 14. A quote that is never closed takes the rest of the line; ""
            // gives an empty word, which still counts as a word.
            word = line.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
            i = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                word += line[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool IsCommand(const std::string& word, const char* command) {
    return strcasecmp(word.c_str(), command) == 0;
}

// mm:ss:ff as frames (sectors); nullopt when malformed.
std::optional<std::uint64_t> Frames(const std::string& msf) {
    // The trailing %c catches leftovers: 00:02:00 converts three fields and passes, while
    // 00:02:000 converts four and is refused. 00:02:00 gives (0 * 60 + 2) * 75 = 150.
    unsigned m = 0, s = 0, f = 0;
    char tail = 0;
    // NOTE: sscanf is bounded here: three unsigned fields and one character.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::sscanf(msf.c_str(), "%3u:%2u:%2u%c", &m, &s, &f, &tail) != 3 ||
        s >= kSecondsPerMinute || f >= kFramesPerSecond) {
        return std::nullopt;
    }
    return (m * kSecondsPerMinute + s) * kFramesPerSecond + f;
}

// nullopt covers audio as well as sector formats not handled here; ParseCueSheet passes over such
// a track rather than failing the sheet.
std::optional<TrackMode> ModeOf(const std::string& word) {
    if (IsCommand(word, "MODE1/2352")) {
        return TrackMode::Mode1Raw;
    }
    if (IsCommand(word, "MODE2/2352")) {
        return TrackMode::Mode2Raw;
    }
    if (IsCommand(word, "MODE1/2048")) {
        return TrackMode::Mode1Cooked;
    }
    return std::nullopt;
}

bool IsPlainName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set of refused characters; without it the literal
    // would end there. A name holding a NUL would be cut short when passed on as a C string.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

int OpenInFolder(int dirFd, const char* name) {
    // O_NOFOLLOW makes a link fail with ELOOP, which OpenDataFile reports by name. O_NONBLOCK
    // keeps the open from hanging on a FIFO before its type can be checked.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(dirFd, name, flags | O_NOATIME);
    // Linux refuses O_NOATIME with EPERM to a caller who does not own the file, so a readable file
    // of another user needs the second try.
    if (fd < 0 && errno == EPERM) {
        fd = ::openat(dirFd, name, flags);
    }
    return fd;
}

// The name in the folder that equals `name` but for case (a sheet written on DOS names its
// file in capitals), or empty.
std::string FindIgnoringCase(int dirFd, const std::string& name) {
    // A descriptor of its own, because fdopendir takes it over and closedir closes it; dirFd stays
    // usable for the caller's next open.
    const int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = scanFd < 0 ? nullptr : ::fdopendir(scanFd);
    if (dir == nullptr) {
        if (scanFd >= 0) {
            ::close(scanFd);
        }
        return {};
    }
    std::string found;
    std::size_t seen = 0;
    while (const dirent* d = ::readdir(dir)) {
        // Bounds the time spent in a huge folder; a match beyond the limit is reported as not
        // found. Among several names differing in case, the first one readdir returns wins.
        if (++seen > kMostFolderScan) {
            break;
        }
        if (strcasecmp(d->d_name, name.c_str()) == 0) {
            found = d->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // A sheet directly under the root, such as /a.cue, needs "/" kept, since cutting at the slash
    // would leave an empty path.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The data file's descriptor, or -1 with `why`.
int OpenDataFile(const std::string& sheetPath, const std::string& name, std::string& why) {
    if (sheetPath.empty()) {
        why = "the CUE sheet's own folder is not known";
        return -1;
    }
    if (!IsPlainName(name)) {
        why = "the CUE sheet names a data file outside its own folder: " + name;
        return -1;
    }
    const int dirFd = ::open(FolderOf(sheetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        why = "the CUE sheet's folder cannot be opened";
        return -1;
    }
    int fd = OpenInFolder(dirFd, name.c_str());
    // errno is saved at once, as the folder scan and the close below may overwrite it.
    int openError = fd < 0 ? errno : 0;
    if (fd < 0 && openError == ENOENT) {
        const std::string other = FindIgnoringCase(dirFd, name);
        fd = other.empty() ? -1 : OpenInFolder(dirFd, other.c_str());
        // When the scan finds nothing, the first ENOENT is kept, so the message says the file is
        // missing.
        openError = fd < 0 && !other.empty() ? errno : openError;
    }
    ::close(dirFd);
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so the file checked is the file
    // that will be read even if the name is replaced meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = fd < 0 && openError == ELOOP    ? "the CUE sheet's data file is a link: " + name
              : fd < 0 && openError == ENOENT ? "the CUE sheet's data file is missing: " + name
              : fd < 0 ? "the CUE sheet's data file cannot be opened: " + name
                       : "the CUE sheet's data file is not a regular file: " + name;
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

bool LooksLikeCueSheet(std::span<const std::uint8_t> head) {
    // Bytes of 0x80 and up pass, so titles in any 8-bit code page or UTF-8 are accepted. An empty
    // head passes too, but then yields no words and is refused below.
    const bool text = std::none_of(head.begin(), head.end(), [](std::uint8_t c) {
        return c == 0 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n');
    });
    if (!text) {
        return false;
    }
    std::string_view s(reinterpret_cast<const char*>(head.data()), head.size());
    if (s.substr(0, 3) == "\xEF\xBB\xBF") {
        s.remove_prefix(3); // a byte-order mark
    }
    const std::vector<std::string> words = Words(s.substr(0, s.find('\n')));
    static constexpr const char* kFirstCommands[] = {
        "FILE", "REM", "CATALOG", "TITLE", "PERFORMER", "SONGWRITER", "CDTEXTFILE"};
    return !words.empty() && std::any_of(std::begin(kFirstCommands), std::end(kFirstCommands),
                                         [&](const char* c) { return IsCommand(words[0], c); });
}

std::optional<CueDataTrack> ParseCueSheet(std::string_view text, std::string& why) {
    std::string file;
    // Once set, `data` is never replaced, so later data tracks are ignored. inDataTrack is true
    // only between that track's TRACK line and the next TRACK or FILE, and decides whether an
    // INDEX 01 gives the start or the end.
    std::optional<CueDataTrack> data;
    bool inDataTrack = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::vector<std::string> w = Words(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (w.empty()) {
            continue;
        }
        if (IsCommand(w[0], "FILE") && w.size() >= 2) {
            file = w[1];
            inDataTrack = false;
        } else if (IsCommand(w[0], "TRACK") && w.size() >= 3) {
            if (data && inDataTrack) {
                inDataTrack = false; // the data track ends where the next track starts
                continue;
            }
            const auto mode = ModeOf(w[2]);
            // A TRACK before any FILE line has no file to read from and is passed over. The start
            // stays 0 if the track has no INDEX 01.
            if (!data && mode && !file.empty()) {
                data = CueDataTrack{file, *mode, 0, std::nullopt};
                inDataTrack = true;
            }
        } else if (IsCommand(w[0], "INDEX") && w.size() >= 3 && w[1] == "01" && data) {
            const auto frames = Frames(w[2]);
            if (!frames) {
                why = "the CUE sheet has a malformed INDEX: " + w[2];
                return std::nullopt;
            }
            if (inDataTrack) {
                // The first later INDEX 01 in the same file that lies past the start becomes the
                // end. With the data track at 00:02:00 and the next at 10:00:00, firstSector is
                // 150 and endSector 45000. A position in another file says nothing about this
                // one's length.
                data->firstSector = *frames;
            } else if (!data->endSector && file == data->file && *frames > data->firstSector) {
                data->endSector = *frames;
            }
        }
    }
    if (!data) {
        why = "the CUE sheet names no data track (MODE1/2352, MODE2/2352 or MODE1/2048)";
    }
    return data;
}

std::unique_ptr<Volume> OpenCueSheet(int fd, const std::string& hostPath, std::string& why) {
    std::string text(kMostCueSheetBytes, '\0');
    // A single read of at most kMostCueSheetBytes; anything past that is not parsed. pread leaves
    // the descriptor's offset alone, and fd is not closed here.
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    if (got <= 0) {
        why = "the CUE sheet cannot be read";
        return nullptr;
    }
    text.resize(static_cast<std::size_t>(got));
    const auto track = ParseCueSheet(text, why);
    if (!track) {
        return nullptr;
    }
    const int dataFd = OpenDataFile(hostPath, track->file, why);
    if (dataFd < 0) {
        return nullptr;
    }
    std::shared_ptr<const ByteSource> file = MakeFdSource(dataFd, FdOwnership::Owned);
    if (file == nullptr) {
        why = "the CUE sheet's data file cannot be read: " + track->file;
        return nullptr;
    }
    const std::uint64_t sectorBytes =
        track->mode == TrackMode::Mode1Cooked ? kCookedSectorBytes : kRawSectorBytes;
    const std::uint64_t start = track->firstSector * sectorBytes;
    // The subtraction cannot wrap, as ParseCueSheet sets an end only when it is greater than the
    // start. UINT64_MAX means no end is known, so the track runs to the end of the file.
    const std::uint64_t sectors =
        track->endSector ? *track->endSector - track->firstSector : UINT64_MAX;
    // Also keeps Size() - start below from wrapping.
    if (start >= file->Size()) {
        why = "the CUE sheet's data track starts past the end of " + track->file;
        return nullptr;
    }
    std::shared_ptr<const ByteSource> cooked;
    if (track->mode == TrackMode::Mode1Cooked) {
        // The product saturates instead of overflowing, so the unknown-end value leaves the rest
        // of the file as the smaller one. The length is worked out before the call because `file`
        // is moved from there.
        const std::uint64_t length = std::min(
            file->Size() - start,
            sectors > UINT64_MAX / kCookedSectorBytes ? UINT64_MAX : sectors * kCookedSectorBytes);
        cooked = detail::MakeSliceSource(std::move(file), start, length);
    } else {
        cooked = MakeRawCdSource(std::move(file), start, why, sectors);
    }
    return cooked == nullptr ? nullptr : OpenIso9660(std::move(cooked), why);
}

} // namespace plat::dos::image
