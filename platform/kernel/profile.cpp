// Profile (INI) files: GetPrivateProfileString, WritePrivateProfileString and the same on
// WIN.INI.
//
// The file is read whole at every call, line by line (LF or CR LF). A section line is
// "[name]" and holds every line up to the next section line; a key line is "key=value";
// blanks around names and values do not count; lines that begin with ';' are comments.
// Lines before the first section belong to none. The first section of a name and, within
// it, the first key of a name are the ones read and replaced. A write keeps every other line
// as it was and writes the file again with CR LF line ends, through a temporary file beside
// it that is flushed and renamed over it, so the profile is always the old or the new one.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"

namespace {

using plat::kernel::SameTextIgnoringCase;
using plat::kernel::UniqueFd;

constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kKeySeparator = '=';
constexpr char kCommentMark = ';';
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kWindowsProfile[] = "WIN.INI";
constexpr std::string_view kTempMark = ".~"; // the temporary file: "<profile>.~<pid>.<n>"
constexpr int kTempNameTries = 100;
constexpr mode_t kNewFileMode = 0666; // less the user's umask
constexpr size_t kReadChunk = 4096;

plat::ProfileReplaceHook replaceHook = nullptr;

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::string_view TrimRight(std::string_view s) {
    const size_t last = s.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// ---- Lines ---------------------------------------------------------------------------------

bool IsSectionLine(std::string_view line, std::string_view& name) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != kSectionOpen) {
        return false;
    }
    const size_t close = t.find(kSectionClose);
    if (close == std::string_view::npos) {
        return false;
    }
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool IsKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = Trim(line);
    const size_t separator = t.find(kKeySeparator);
    if (t.empty() || t.front() == kCommentMark || t.front() == kSectionOpen ||
        separator == std::string_view::npos) {
        return false;
    }
    key = Trim(t.substr(0, separator));
    value = Trim(t.substr(separator + 1));
    return true;
}

bool IsKeyLineOf(std::string_view line, std::string_view wanted) {
    std::string_view key;
    std::string_view value;
    return IsKeyLine(line, key, value) && SameTextIgnoringCase(key, wanted);
}

bool IsBlankLine(std::string_view line) {
    return Trim(line).empty();
}

using Lines = std::vector<std::string>;

// Lines [header, end) of one section, the section line first.
struct SectionRange {
    size_t header = 0;
    size_t end = 0;
};

size_t NextSectionLine(const Lines& lines, size_t from) {
    std::string_view name;
    for (size_t i = from; i < lines.size(); ++i) {
        if (IsSectionLine(lines[i], name)) {
            return i;
        }
    }
    return lines.size();
}

bool FindSection(const Lines& lines, std::string_view wanted, SectionRange& range) {
    std::string_view name;
    for (size_t i = NextSectionLine(lines, 0); i < lines.size();
         i = NextSectionLine(lines, i + 1)) {
        if (IsSectionLine(lines[i], name) && SameTextIgnoringCase(name, wanted)) {
            range.header = i;
            range.end = NextSectionLine(lines, i + 1);
            return true;
        }
    }
    return false;
}

size_t FindKey(const Lines& lines, const SectionRange& range, std::string_view wanted) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (IsKeyLineOf(lines[i], wanted)) {
            return i;
        }
    }
    return range.end;
}

// ---- The file ------------------------------------------------------------------------------

std::string ProfilePath(std::string_view file) {
    if (file.find('/') != std::string_view::npos) {
        return std::string(file);
    }
    std::string path = plat::WindowsDirectory();
    path += '/';
    path += file;
    return path;
}

bool HasNoFolder(std::string_view file) {
    return file.find('/') == std::string_view::npos;
}

// A profile that is missing, unreadable or no regular file (a FIFO would never end) reads as
// empty.
Lines ReadProfile(const std::string& path) {
    Lines lines;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return lines;
    }
    std::string text;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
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

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates the temporary file beside the profile, under a name no other writer uses.
UniqueFd CreateTempFile(const std::string& path, std::string& tempPath) {
    static unsigned serial = 0;
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        tempPath = path;
        tempPath += kTempMark;
        tempPath += std::to_string(::getpid());
        tempPath += '.';
        tempPath += std::to_string(++serial);
        UniqueFd fd(
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
        if (fd.Valid() || errno != EEXIST) {
            return fd;
        }
    }
    return UniqueFd();
}

// Writes the lines beside the profile, flushes them and renames the new file over the old.
bool ReplaceProfile(const std::string& path, const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kLineEnd;
    }
    std::string tempPath;
    UniqueFd fd = CreateTempFile(path, tempPath);
    if (!fd.Valid()) {
        return false;
    }
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd.Get(), old.st_mode & ~static_cast<mode_t>(S_IFMT));
    }
    bool written = WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
    written = fd.Close() && written;
    if (written && replaceHook != nullptr) {
        replaceHook(tempPath.c_str(), path.c_str());
    }
    if (!written || ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // The rename itself lasts once the folder is flushed; a failure here loses nothing.
    UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        ::fsync(folder.Get());
    }
    return true;
}

// ---- Reading -------------------------------------------------------------------------------

int16_t CopyValue(std::string_view value, LPSTR out, size_t size) {
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    value.copy(out, n);
    out[n] = '\0';
    return static_cast<int16_t>(n);
}

// Names each ended by a zero and the list by one more. A list that does not fit is cut, its
// last name shortened so that the two zeros still fit; the result is then size - 2.
int16_t CopyList(const std::vector<std::string_view>& names, LPSTR out, size_t size) {
    const size_t room = size - 1; // the list's final zero always fits
    size_t used = 0;
    bool cut = false;
    for (const std::string_view name : names) {
        if (used + name.size() + 1 > room) {
            if (used < room) {
                const size_t part = room - used - 1;
                name.copy(out + used, part);
                used = room;
                out[used - 1] = '\0';
            }
            cut = true;
            break;
        }
        name.copy(out + used, name.size());
        used += name.size();
        out[used++] = '\0';
    }
    out[used] = '\0';
    if (used + 1 < size) {
        out[used + 1] = '\0'; // an empty list still ends in two zeros where there is room
    }
    if (cut) {
        return static_cast<int16_t>(size >= 2 ? size - 2 : 0);
    }
    return static_cast<int16_t>(used);
}

std::vector<std::string_view> KeysOf(const Lines& lines, const SectionRange& range) {
    std::vector<std::string_view> keys;
    std::string_view key;
    std::string_view value;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (IsKeyLine(lines[i], key, value) && !key.empty()) {
            keys.push_back(key);
        }
    }
    return keys;
}

// ---- Writing -------------------------------------------------------------------------------

// The section's last line that is not blank: a new key goes after it, so blank lines that
// part it from the next section stay where they are.
size_t EndOfContent(const Lines& lines, const SectionRange& range) {
    size_t last = range.header;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (!IsBlankLine(lines[i])) {
            last = i;
        }
    }
    return last + 1;
}

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += kKeySeparator;
    line += value;
    return line;
}

bool DeleteSections(Lines& lines, std::string_view section) {
    bool changed = false;
    SectionRange range;
    while (FindSection(lines, section, range)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                    lines.begin() + static_cast<std::ptrdiff_t>(range.end));
        changed = true;
    }
    return changed;
}

bool DeleteKey(Lines& lines, std::string_view section, std::string_view key) {
    SectionRange range;
    if (!FindSection(lines, section, range)) {
        return false;
    }
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(range.header + 1);
    const auto last = lines.begin() + static_cast<std::ptrdiff_t>(range.end);
    const auto kept = std::remove_if(
        first, last, [key](const std::string& line) { return IsKeyLineOf(line, key); });
    const bool changed = kept != last;
    lines.erase(kept, last);
    return changed;
}

void SetKey(Lines& lines, std::string_view section, std::string_view key, std::string_view value) {
    SectionRange range;
    if (!FindSection(lines, section, range)) {
        if (!lines.empty() && !IsBlankLine(lines.back())) {
            lines.emplace_back();
        }
        std::string header(1, kSectionOpen);
        header += section;
        header += kSectionClose;
        lines.push_back(std::move(header));
        lines.push_back(KeyLine(key, value));
        return;
    }
    const size_t at = FindKey(lines, range, key);
    if (at == range.end) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(EndOfContent(lines, range)),
                     KeyLine(key, value));
        return;
    }
    std::string_view oldKey;
    std::string_view oldValue;
    IsKeyLine(lines[at], oldKey, oldValue);
    lines[at] = KeyLine(oldKey, value); // the key keeps the spelling the file gave it
}

} // namespace

int16_t GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault,
                                LPSTR lpszReturn, int16_t nSize, LPCSTR lpszFile) {
    if (lpszReturn == nullptr || nSize <= 0) {
        return 0;
    }
    const auto size = static_cast<size_t>(nSize);
    // Trailing blanks of the default are cut, as those of a value are.
    const std::string_view fallback = TrimRight(lpszDefault != nullptr ? lpszDefault : "");
    Lines lines;
    if (lpszFile != nullptr && *lpszFile != '\0') {
        lines = ReadProfile(ProfilePath(lpszFile));
    }
    SectionRange range;
    const bool found = lpszSection != nullptr && FindSection(lines, Trim(lpszSection), range);
    if (lpszKey == nullptr) {
        // A missing section lists the default as its one name (nothing when it is empty).
        std::vector<std::string_view> names;
        if (found) {
            names = KeysOf(lines, range);
        } else if (!fallback.empty()) {
            names.push_back(fallback);
        }
        return CopyList(names, lpszReturn, size);
    }
    if (found) {
        const size_t at = FindKey(lines, range, Trim(lpszKey));
        std::string_view key;
        std::string_view value;
        if (at != range.end && IsKeyLine(lines[at], key, value)) {
            return CopyValue(value, lpszReturn, size);
        }
    }
    return CopyValue(fallback, lpszReturn, size);
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue,
                               LPCSTR lpszFile) {
    if (lpszSection == nullptr || lpszFile == nullptr || *lpszFile == '\0') {
        return FALSE;
    }
    const std::string path = ProfilePath(lpszFile);
    Lines lines = ReadProfile(path);
    const std::string_view section = Trim(lpszSection);
    if (lpszKey == nullptr) {
        if (!DeleteSections(lines, section)) {
            return TRUE; // nothing to delete: the file stays as it is (or absent)
        }
    } else if (lpszValue == nullptr) {
        if (!DeleteKey(lines, section, Trim(lpszKey))) {
            return TRUE;
        }
    } else {
        SetKey(lines, section, Trim(lpszKey), lpszValue);
    }
    if (HasNoFolder(lpszFile) && !plat::kernel::MakeDirectories(plat::WindowsDirectory())) {
        return FALSE;
    }
    return ReplaceProfile(path, lines) ? TRUE : FALSE;
}

int16_t GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturn,
                         int16_t nSize) {
    return GetPrivateProfileString(lpszSection, lpszKey, lpszDefault, lpszReturn, nSize,
                                   kWindowsProfile);
}

BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) {
    return WritePrivateProfileString(lpszSection, lpszKey, lpszValue, kWindowsProfile);
}

namespace plat {

void SetProfileReplaceHook(ProfileReplaceHook hook) {
    replaceHook = hook;
}

} // namespace plat
