// The drive table (letters mapped to host folders or to disk and CD images) and select disk.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "platform/dos/backend.h"
#include "platform/dos/catalog.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/state.h"
#include "platform/kernel/kernel.h"

namespace plat::dos {
namespace {

constexpr const char* kDrivesSection = "Drives";
constexpr const char* kHomeVariable = "HOME";
constexpr char kHomeDrive = 'C';       // the drive of the home folder, and the first current one
constexpr int16_t kKeyListSize = 4096; // 26 one-letter keys need far less
constexpr int16_t kFolderValueSize = 4096; // a host path (PATH_MAX)
constexpr unsigned kDriveNumberOfA = 1;

using detail::DriveState;

DriveState& Drives() {
    return detail::State().drives;
}

void EnsureLoaded() {
    if (!Drives().loaded) {
        LoadDriveTable();
    }
}

// A drive whose table entry names a regular file serves the image in it, opened here once:
// the drive reads that very file, whatever its name holds later. A file that is no image
// leaves the drive without a backend, a root that finds nothing.
std::unique_ptr<DriveBackend> BackendFor(const Drive& drive) {
    if (drive.root == kCatalogsDriveRoot) {
        return detail::OpenCatalogsDrive();
    }
    struct stat st {};
    if (!detail::IsUsableRoot(drive.root) || ::stat(drive.root.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return nullptr;
    }
    std::string why;
    return detail::OpenImageDrive(drive.root, why);
}

// "/home/ann/" and "/home//ann" are "/home/ann"; a relative folder is kept as given.
std::string NormalisedRoot(std::string root) {
    return detail::IsUsableRoot(root) ? detail::NormaliseHostPath(root) : root;
}

void Install(std::vector<Drive> drives) {
    for (Drive& d : drives) {
        d.letter = detail::UpperAscii(d.letter);
        d.root = NormalisedRoot(std::move(d.root));
    }
    std::erase_if(drives, [](const Drive& d) { return d.letter < 'A' || d.letter > 'Z'; });
    // The first mapping of a letter holds.
    std::stable_sort(drives.begin(), drives.end(),
                     [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    drives.erase(std::unique(drives.begin(), drives.end(),
                             [](const Drive& a, const Drive& b) { return a.letter == b.letter; }),
                 drives.end());
    DriveState& state = Drives();
    state.table = std::move(drives);
    state.backends = {};
    for (const Drive& d : state.table) {
        state.backends[static_cast<std::size_t>(d.letter - 'A')] = BackendFor(d);
    }
    state.loaded = true;
    state.current = 0;
    if (!state.table.empty()) {
        state.current = DriveExists(kHomeDrive) ? kHomeDrive : state.table.front().letter;
    }
}

// What is wrong with one entry of [Drives], or empty when nothing is.
std::string FaultOf(std::string_view key, const std::string& folder) {
    struct stat st {};
    if (key.size() != 1 || detail::UpperAscii(key[0]) < 'A' || detail::UpperAscii(key[0]) > 'Z') {
        return "names no drive letter, so it is left out";
    }
    if (folder.empty()) {
        return "names no folder";
    }
    if (folder == kCatalogsDriveRoot) {
        return {};
    }
    if (!detail::IsUsableRoot(folder)) {
        return "is no absolute folder path";
    }
    if (::stat(folder.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "names no folder that exists"
                                                   : "names a folder that cannot be reached";
    }
    if (std::string why; S_ISREG(st.st_mode) && !IsDriveImage(folder, why)) {
        return "names no folder, and " + why;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        return "names no folder";
    }
    return {};
}

// One line about [Drives] on standard error, once in the life of the process.
void SayOnce(const std::string& text) {
    if (Drives().said.insert(text).second) {
        std::fprintf(stderr, "%s: [%s] of WIN.INI: %s\n", program_invocation_short_name,
                     kDrivesSection, text.c_str());
    }
}

// A bad entry finds nothing; it is said.
void SayWhenBad(std::string_view key, const std::string& folder) {
    const std::string fault = FaultOf(key, folder);
    if (fault.empty()) {
        return;
    }
    std::string text(key);
    text += '=';
    text += folder;
    text += ' ';
    text += fault;
    SayOnce(text);
}

// Later lines for a letter that has one already are left out, as the profile reads only the
// first line of a key (every line of it reads as that one); they are said, with the line that
// holds.
void SayNamedAgain(const Drive& first, int laterLines) {
    std::string text =
        laterLines == 1 ? "a later line for " : std::to_string(laterLines) + " later lines for ";
    text += detail::UpperAscii(first.letter);
    text += laterLines == 1 ? " is left out; the first, " : " are left out; the first, ";
    text += first.letter;
    text += '=';
    text += first.root;
    text += ", holds";
    SayOnce(text);
}

// The drive already read for the letter of a one-letter key, or nullptr.
const Drive* EarlierDrive(const std::vector<Drive>& drives, char letter) {
    const char upper = detail::UpperAscii(letter);
    if (upper < 'A' || upper > 'Z') {
        return nullptr;
    }
    const auto found = std::find_if(drives.begin(), drives.end(), [upper](const Drive& d) {
        return detail::UpperAscii(d.letter) == upper;
    });
    return found != drives.end() ? &*found : nullptr;
}

std::vector<Drive> ReadDrivesSection() {
    std::vector<Drive> drives;
    std::vector<int> laterLines; // for each drive, the lines of its letter after the first
    std::string keys(static_cast<std::size_t>(kKeyListSize), '\0');
    GetProfileString(kDrivesSection, nullptr, "", keys.data(), kKeyListSize);
    std::string folder(static_cast<std::size_t>(kFolderValueSize), '\0');
    for (const char* key = keys.c_str(); *key != '\0'; key += std::string_view(key).size() + 1) {
        const int16_t length =
            GetProfileString(kDrivesSection, key, "", folder.data(), kFolderValueSize);
        std::string root = folder.substr(0, static_cast<std::size_t>(std::max<int16_t>(length, 0)));
        const bool oneLetter = std::string_view(key).size() == 1;
        if (const Drive* first = oneLetter ? EarlierDrive(drives, key[0]) : nullptr) {
            ++laterLines[static_cast<std::size_t>(first - drives.data())];
            continue;
        }
        SayWhenBad(key, root);
        if (!oneLetter) {
            continue; // not a drive letter
        }
        drives.push_back({key[0], std::move(root)});
        laterLines.push_back(0);
    }
    for (std::size_t i = 0; i < drives.size(); ++i) {
        if (laterLines[i] > 0) {
            SayNamedAgain(drives[i], laterLines[i]);
        }
    }
    return drives;
}

} // namespace

void LoadDriveTable() {
    std::vector<Drive> drives = ReadDrivesSection();
    std::erase_if(drives, [](const Drive& d) {
        const char letter = detail::UpperAscii(d.letter);
        return letter < 'A' || letter > 'Z';
    });
    if (drives.empty()) {
        // No [Drives] (or none that names a letter): the home folder is C:. Without $HOME the
        // drive is still listed and finds nothing.
        const char* home = std::getenv(kHomeVariable);
        drives.push_back({kHomeDrive, home != nullptr ? home : ""});
    }
    Install(std::move(drives));
}

void SetDriveTable(std::vector<Drive> drives) {
    Install(std::move(drives));
}

const std::vector<Drive>& DriveTable() {
    EnsureLoaded();
    return Drives().table;
}

bool DriveExists(char letter) {
    EnsureLoaded();
    const char upper = detail::UpperAscii(letter);
    const std::vector<Drive>& table = Drives().table;
    return std::any_of(table.begin(), table.end(),
                       [upper](const Drive& d) { return d.letter == upper; });
}

char CurrentDriveLetter() {
    EnsureLoaded();
    return Drives().current;
}

bool IsDriveImage(const std::string& hostPath, std::string& why) {
    return detail::OpenImageDrive(hostPath, why) != nullptr;
}

std::unique_ptr<DriveFile> OpenServedFile(std::string_view dosPath) {
    detail::ServedPath served;
    if (!detail::ResolveServed(dosPath, served)) {
        return nullptr;
    }
    return served.backend->OpenFile(served.canonical);
}

std::string VolumeLabelOf(char letter) {
    DriveBackend* backend = detail::BackendOf(letter);
    if (backend != nullptr && !backend->Label().empty()) {
        return backend->Label();
    }
    // The folder's name, or the image file's without its extension.
    const std::string_view root = detail::DriveRoot(letter);
    std::string_view name = root.substr(root.rfind('/') + 1);
    if (backend != nullptr && name.rfind('.') != std::string_view::npos && name.rfind('.') > 0) {
        name = name.substr(0, name.rfind('.'));
    }
    return std::string(name);
}

namespace detail {

DriveBackend* BackendOf(char letter) {
    EnsureLoaded();
    const char upper = UpperAscii(letter);
    if (upper < 'A' || upper > 'Z') {
        return nullptr;
    }
    return Drives().backends[static_cast<std::size_t>(upper - 'A')].get();
}

std::string_view DriveRoot(char letter) {
    EnsureLoaded();
    const char upper = UpperAscii(letter);
    for (const Drive& d : Drives().table) {
        if (d.letter == upper) {
            return d.root;
        }
    }
    return {};
}

bool IsUsableRoot(std::string_view root) {
    return !root.empty() && root.front() == '/';
}

} // namespace detail
} // namespace plat::dos

void _dos_setdrive(unsigned drive, unsigned* ndrives) {
    using namespace plat::dos;
    if (ndrives != nullptr) {
        *ndrives = static_cast<unsigned>(detail::kDriveCount);
    }
    CurrentDriveLetter(); // the table, read on first use
    if (drive < kDriveNumberOfA || drive >= kDriveNumberOfA + detail::kDriveCount) {
        return;
    }
    const char letter = static_cast<char>('A' + (drive - kDriveNumberOfA));
    if (DriveExists(letter)) {
        Drives().current = letter;
    }
}

void _dos_getdrive(unsigned* drive) {
    if (drive == nullptr) {
        return;
    }
    const char letter = plat::dos::CurrentDriveLetter();
    *drive = letter == 0 ? 0 : static_cast<unsigned>(letter - 'A') + plat::dos::kDriveNumberOfA;
}
