// Profile (INI) files: GetPrivateProfileString, WritePrivateProfileString and the same on
// WIN.INI.
//
// A profile is text, line by line (LF or CR LF). A section line is "[name]" and holds every
// line up to the next section line; a key line is "key=value"; blanks around names and values
// do not count; lines that begin with ';' are comments. Lines before the first section belong
// to none. The first section of a name and, within it, the first key of a name are the ones
// read and replaced. A write keeps every other line as it was and writes the file again with
// CR LF line ends, through a temporary file beside it that is flushed and renamed over it, so
// the profile is always the old or the new one.
//
// The text of a profile is read once and kept while the file stays as it was, and looked
// through line by line where it lies, so memory stays near the file's size. A file larger
// than any profile needs is refused (said once on standard error) and reads as empty. So does
// a file that is there but cannot be read (no right to, an I/O error); neither is ever
// replaced, since a text made from an empty reading would lose every line of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/state.h"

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
constexpr size_t kReadChunk = 65536;
// No profile comes near this; a larger file is no profile and is not read.
constexpr off_t kLargestProfile = off_t{4} * 1024 * 1024;
constexpr const char* kLargestProfileText = "4 MiB";
// A file changed this recently may change again within the same tick of the file system's
// clock without its stamp moving, so its text is not kept for later calls. Two seconds also
// cover the coarsest stamps (FAT).
constexpr time_t kUnsettledSeconds = 2;
constexpr size_t kKeptProfiles = 4; // WIN.INI and the program's own, with room to spare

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

bool IsSectionLine(std::string_view line) {
    std::string_view name;
    return IsSectionLine(line, name);
}

bool IsSectionLineOf(std::string_view line, std::string_view wanted) {
    std::string_view name;
    return IsSectionLine(line, name) && SameTextIgnoringCase(name, wanted);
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

// The lines of a text where they lie, each without its LF or CR LF. A text that ends with a
// line end has no empty line after it.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (at_ >= text_.size()) {
            return false;
        }
        size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        line = text_.substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        at_ = end + 1;
        ++index_;
        return true;
    }
    size_t Index() const { return index_ - 1; } // of the line Next handed out last
    size_t Count() const { return index_; }     // lines handed out so far

  private:
    std::string_view text_;
    size_t at_ = 0;
    size_t index_ = 0;
};

// Where one section lies, by line index: its section line and the next section line (or the
// line count). found is false when the text has no section of that name.
struct SectionPlace {
    bool found = false;
    size_t header = 0;
    size_t end = 0;
    size_t key = 0;            // the first line of the wanted key in it, or end
    size_t lastContent = 0;    // its last line that is not blank (the header when none is)
    size_t lineCount = 0;      // of the whole text
    bool lastLineBlank = true; // the text's last line is blank (or there is none)
};

// One pass over the text: the first section of the name, and in it the first line of the key.
SectionPlace PlaceOf(std::string_view text, std::string_view section, std::string_view key) {
    SectionPlace place;
    LineCursor cursor(text);
    std::string_view line;
    bool inside = false;
    while (cursor.Next(line)) {
        const size_t i = cursor.Index();
        place.lastLineBlank = IsBlankLine(line);
        if (IsSectionLine(line)) {
            if (inside) {
                place.end = i;
                inside = false;
            } else if (!place.found && IsSectionLineOf(line, section)) {
                place.found = true;
                inside = true;
                place.header = i;
                place.lastContent = i;
                place.key = std::string_view::npos;
            }
            continue;
        }
        if (!inside) {
            continue;
        }
        if (!place.lastLineBlank) {
            place.lastContent = i;
        }
        if (place.key == std::string_view::npos && IsKeyLineOf(line, key)) {
            place.key = i;
        }
    }
    place.lineCount = cursor.Count();
    if (inside) {
        place.end = place.lineCount;
    }
    if (place.found && place.key == std::string_view::npos) {
        place.key = place.end;
    }
    return place;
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

using plat::kernel::FileStamp;
using plat::kernel::ProfileCache;
using plat::kernel::ProfileText;

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

ProfileCache& TheCache() {
    return plat::kernel::State().profiles;
}

ProfileText* KeptText(const std::string& path) {
    for (ProfileText& p : TheCache().kept) {
        if (p.path == path) {
            return &p;
        }
    }
    return nullptr;
}

ProfileText& SlotFor(const std::string& path) {
    ProfileCache& cache = TheCache();
    ProfileText* slot = KeptText(path);
    if (slot == nullptr && cache.kept.size() < kKeptProfiles) {
        slot = &cache.kept.emplace_back();
    }
    if (slot == nullptr) {
        slot = &*std::min_element(
            cache.kept.begin(), cache.kept.end(),
            [](const ProfileText& a, const ProfileText& b) { return a.lastUse < b.lastUse; });
    }
    slot->path = path;
    slot->lastUse = ++cache.clock;
    return *slot;
}

bool SettledAt(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return st.st_mtim.tv_sec + kUnsettledSeconds < now.tv_sec;
}

void SayRefused(const std::string& path) {
    std::fprintf(stderr, "%s: %s is larger than %s, so it is no profile: read as empty\n",
                 program_invocation_short_name, path.c_str(), kLargestProfileText);
}

// Said once in the life of the process for each profile: a profile is read at every call.
void SayUnreadable(const std::string& path, int error) {
    if (TheCache().saidUnreadable.insert(path).second) {
        std::fprintf(stderr, "%s: %s cannot be read (%s): read as empty, and not replaced\n",
                     program_invocation_short_name, path.c_str(), std::strerror(error));
    }
}

enum class ReadOutcome { Whole, TooLarge, Failed };

// Reads the whole file, at most kLargestProfile bytes and one more: TooLarge when it holds
// more (it grew while it was read), Failed when a read fails; the text is then empty.
ReadOutcome ReadText(int fd, std::string& text) {
    text.clear();
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            return ReadOutcome::Whole;
        }
        if (got < 0) {
            text.clear();
            return ReadOutcome::Failed; // errno tells why
        }
        text.append(chunk, static_cast<size_t>(got));
        if (static_cast<off_t>(text.size()) > kLargestProfile) {
            text.clear();
            return ReadOutcome::TooLarge;
        }
    }
}

// True when a failed open says the file is there all the same (not when it is missing).
bool IsThereButUnopened(int error) {
    return error != ENOENT && error != ENOTDIR;
}

// The profile's text: kept from an earlier call while the file stays as it was, else read.
// A profile that is missing, unreadable or no regular file (a FIFO would never end) reads as
// empty, and so does one larger than any profile.
const ProfileText& ProfileOf(const std::string& path) {
    ProfileText& none = TheCache().none;
    none = ProfileText{};
    // A kept text costs one stat; only a changed or new profile is opened and read.
    struct stat st {};
    ProfileText* kept = KeptText(path);
    if (kept != nullptr && kept->settled && ::stat(path.c_str(), &st) == 0 &&
        kept->stamp == StampOf(st)) {
        kept->lastUse = ++TheCache().clock;
        return *kept;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int openError = errno;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (kept != nullptr) {
            kept->path.clear(); // the slot is free for another profile
            kept->text = std::string();
        }
        none.unreadable = !fd.Valid() && IsThereButUnopened(openError);
        if (none.unreadable) {
            SayUnreadable(path, openError);
        }
        return none;
    }
    const FileStamp stamp = StampOf(st);
    ProfileText& slot = SlotFor(path);
    const bool saidBefore = slot.refused && slot.stamp == stamp;
    slot.stamp = stamp;
    slot.settled = SettledAt(st);
    const ReadOutcome read =
        st.st_size > kLargestProfile ? ReadOutcome::TooLarge : ReadText(fd.Get(), slot.text);
    slot.refused = read == ReadOutcome::TooLarge;
    slot.unreadable = read == ReadOutcome::Failed;
    if (slot.unreadable) {
        SayUnreadable(path, errno);
        slot.text = std::string();
        slot.settled = false; // read again at the next call
    }
    if (slot.refused) {
        slot.text = std::string(); // its storage too
        if (!saidBefore) {
            SayRefused(path);
        }
        slot.settled = true; // a refusal is said once while the file stays as it is
    }
    return slot;
}

// The new text replaces the profile whole (the old file stays until the new one is on disk).
bool ReplaceProfile(const std::string& path, std::string_view text) {
    using plat::kernel::NewFile;
    using plat::kernel::Placement;
    return plat::kernel::WriteNewFile(path, text, Placement::Replace, replaceHook) ==
           NewFile::Written;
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

// The keys of the first section of the name, in their order; false when there is none. The
// list stops once it holds more text than the caller's buffer takes.
bool KeysOf(std::string_view text, std::string_view section, size_t room,
            std::vector<std::string_view>& keys) {
    LineCursor cursor(text);
    std::string_view line;
    bool inside = false;
    bool found = false;
    size_t listed = 0;
    while (cursor.Next(line)) {
        if (IsSectionLine(line)) {
            if (inside) {
                break;
            }
            inside = found = IsSectionLineOf(line, section);
            continue;
        }
        std::string_view key;
        std::string_view value;
        if (inside && IsKeyLine(line, key, value) && !key.empty()) {
            keys.push_back(key);
            listed += key.size() + 1;
            if (listed > room) {
                break;
            }
        }
    }
    return found;
}

// The value of the first key of the name in the first section of the name.
bool ValueOf(std::string_view text, std::string_view section, std::string_view wanted,
             std::string_view& value) {
    LineCursor cursor(text);
    std::string_view line;
    bool inside = false;
    while (cursor.Next(line)) {
        if (IsSectionLine(line)) {
            if (inside) {
                return false;
            }
            inside = IsSectionLineOf(line, section);
            continue;
        }
        std::string_view key;
        if (inside && IsKeyLine(line, key, value) && SameTextIgnoringCase(key, wanted)) {
            return true;
        }
    }
    return false;
}

// ---- Writing -------------------------------------------------------------------------------

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += kKeySeparator;
    line += value;
    return line;
}

void AppendLine(std::string& out, std::string_view line) {
    out += line;
    out += kLineEnd;
}

// The text again, each line ended by CR LF: emit(index, line, out) appends what becomes of
// each line.
template <typename Emit> std::string Rewritten(std::string_view text, Emit emit) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + kReadChunk);
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.Next(line)) {
        emit(cursor.Index(), line, out);
    }
    return out;
}

void KeepLine(size_t /*index*/, std::string_view line, std::string& out) {
    AppendLine(out, line);
}

// Every section of the name, its lines included. False when there is none.
bool DeleteSections(std::string_view text, std::string_view section, std::string& out) {
    bool dropping = false;
    bool changed = false;
    out = Rewritten(text, [&](size_t, std::string_view line, std::string& kept) {
        if (IsSectionLine(line)) {
            dropping = IsSectionLineOf(line, section);
            changed = changed || dropping;
        }
        if (!dropping) {
            AppendLine(kept, line);
        }
    });
    return changed;
}

// Every line of the key in the first section of the name. False when there is none.
bool DeleteKey(std::string_view text, std::string_view section, std::string_view key,
               std::string& out) {
    const SectionPlace place = PlaceOf(text, section, key);
    if (!place.found || place.key == place.end) {
        return false;
    }
    out = Rewritten(text, [&](size_t i, std::string_view line, std::string& kept) {
        if (i <= place.header || i >= place.end || !IsKeyLineOf(line, key)) {
            AppendLine(kept, line);
        }
    });
    return true;
}

std::string SetKey(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
    const SectionPlace place = PlaceOf(text, section, key);
    if (!place.found) {
        std::string out = Rewritten(text, KeepLine);
        if (!place.lastLineBlank) {
            AppendLine(out, "");
        }
        std::string header(1, kSectionOpen);
        header += section;
        header += kSectionClose;
        AppendLine(out, header);
        AppendLine(out, KeyLine(key, value));
        return out;
    }
    if (place.key == place.end) {
        // A new key goes after the section's last line that is not blank, so blank lines that
        // part it from the next section stay where they are.
        return Rewritten(text, [&](size_t i, std::string_view line, std::string& out) {
            AppendLine(out, line);
            if (i == place.lastContent) {
                AppendLine(out, KeyLine(key, value));
            }
        });
    }
    return Rewritten(text, [&](size_t i, std::string_view line, std::string& out) {
        std::string_view oldKey;
        std::string_view oldValue;
        if (i == place.key && IsKeyLine(line, oldKey, oldValue)) {
            AppendLine(out, KeyLine(oldKey, value)); // the key keeps the spelling the file gave it
        } else {
            AppendLine(out, line);
        }
    });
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
    std::string_view text;
    if (lpszFile != nullptr && *lpszFile != '\0') {
        text = ProfileOf(ProfilePath(lpszFile)).text;
    }
    const std::string_view section = lpszSection != nullptr ? Trim(lpszSection) : "";
    if (lpszKey == nullptr) {
        // A missing section lists the default as its one name (nothing when it is empty).
        std::vector<std::string_view> names;
        const bool found = lpszSection != nullptr && KeysOf(text, section, size, names);
        if (!found && !fallback.empty()) {
            names.push_back(fallback);
        }
        return CopyList(names, lpszReturn, size);
    }
    std::string_view value;
    if (lpszSection != nullptr && ValueOf(text, section, Trim(lpszKey), value)) {
        return CopyValue(value, lpszReturn, size);
    }
    return CopyValue(fallback, lpszReturn, size);
}

BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue,
                               LPCSTR lpszFile) {
    if (lpszSection == nullptr || lpszFile == nullptr || *lpszFile == '\0') {
        return FALSE;
    }
    const std::string path = ProfilePath(lpszFile);
    const ProfileText& profile = ProfileOf(path);
    if (profile.refused || profile.unreadable) {
        return FALSE; // a file that is no profile, or could not be read, is never replaced
    }
    const std::string_view text = profile.text;
    const std::string_view section = Trim(lpszSection);
    std::string changed;
    if (lpszKey == nullptr) {
        if (!DeleteSections(text, section, changed)) {
            return TRUE; // nothing to delete: the file stays as it is (or absent)
        }
    } else if (lpszValue == nullptr) {
        if (!DeleteKey(text, section, Trim(lpszKey), changed)) {
            return TRUE;
        }
    } else {
        changed = SetKey(text, section, Trim(lpszKey), lpszValue);
    }
    if (HasNoFolder(lpszFile) && !plat::kernel::MakeDirectories(plat::WindowsDirectory())) {
        return FALSE;
    }
    return ReplaceProfile(path, changed) ? TRUE : FALSE;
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
