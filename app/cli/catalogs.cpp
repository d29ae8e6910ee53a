// The catalog commands of tqwfind-cli.
#include "app/cli/catalogs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/cli/text.h"
#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"

namespace cli {
namespace {

// Settles which label and file a volume's catalog is recorded under, guards that label with a lock
// file, and lists or deletes the catalogs in the same folder. PrepareCatalog works in a fixed
// order: folder, label, file path, lock, since the lock is named after the label and can be
// created only in a folder that exists. The lock then lives as long as the CatalogTarget.
// ShowCatalogs and ForgetCatalog take no lock; they report trouble on stderr and answer an exit
// status.
constexpr std::string_view kCatalogExtension = ".tqwcat";
constexpr std::string_view kLockExtension = ".lock";
constexpr int kStatusDone = 0;
constexpr int kStatusTrouble = 2;
constexpr int kMostSuffixes = 99;

void Say(const std::string& text) {
    std::fprintf(stderr, "tqwfind-cli: %s\n", text.c_str());
}

std::string FileOf(const std::string& folder, const std::string& label) {
    return folder + "/" + label + std::string(kCatalogExtension);
}

// "LABEL~2", cut so that it stays a folder name.
std::string WithSuffix(const std::string& base, int n) {
    const std::string suffix = "~" + std::to_string(n);
    // The base gives way, not the number, so that numbered labels stay distinct: for n = 12 the
    // suffix "~12" takes three characters and the base keeps at most kMostLabel - 3.
    return base.substr(0, plat::dos::catalog::kMostLabel - suffix.size()) + suffix;
}

// The header of a catalog file, as far as an older format's source goes ("" when unread).
std::string HeadOf(const std::string& file) {
    // 49 bytes and twice 2 + 65535, 131123 in all, which bounds the read however large the catalog
    // is.
    constexpr std::size_t kMostHeadBytes = 8 + 4 + 4 + 8 * 4 + 1 + 2 * (2 + 0xFFFF);
    std::ifstream in(file, std::ios::binary);
    std::string head(kMostHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A shorter file ends the read early, but gcount still tells what arrived; the cut drops the
    // zero filler. A file that did not open counts 0 and gives "".
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

// The first of LABEL, LABEL~2, LABEL~3... that no catalog of another source holds. A catalog
// of an older format made of this source serves nothing more: its label is this source's.
bool UniqueLabel(const std::string& folder, const std::string& base, const std::string& source,
                 std::string& label) {
    std::vector<std::string> refused;
    const std::vector<plat::dos::CatalogSummary> known = plat::dos::ListCatalogs(folder, refused);
    for (int n = 1; n <= kMostSuffixes; ++n) {
        const std::string candidate = n == 1 ? base : WithSuffix(base, n);
        const auto held = std::find_if(known.begin(), known.end(),
                                       [&](const auto& c) { return c.label == candidate; });
        std::error_code ec;
        const bool fileTaken = std::filesystem::exists(FileOf(folder, candidate), ec);
        // The file's header is read only when the file exists but ListCatalogs did not list it. An
        // empty source never claims such a file.
        const bool olderOfThisSource =
            held == known.end() && fileTaken && !source.empty() &&
            plat::dos::catalog::SourceOfOlderFormat(HeadOf(FileOf(folder, candidate))) == source;
        // With LABEL held by another source and LABEL~2 by this one, n = 1 is passed over and n =
        // 2 is taken, so cataloguing the volume again reuses LABEL~2.
        if ((held == known.end() && !fileTaken) || olderOfThisSource ||
            (held != known.end() && held->source == source)) {
            label = candidate;
            return true;
        }
    }
    return false;
}

bool TakeLock(const std::string& folder, CatalogTarget& target, std::string& error) {
    const std::string lock = folder + "/" + target.label + std::string(kLockExtension);
    // A lock file left by an earlier run is simply opened again: its presence means nothing, only
    // the flock on it counts. O_CLOEXEC keeps a program started by exec from inheriting the
    // descriptor and holding the lock on.
    target.lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (target.lockFd < 0) {
        error = "cannot write in the catalog folder " + Shown(folder, Source::Host) + ": " +
                std::strerror(errno);
        return false;
    }
    // LOCK_NB answers at once instead of waiting for the other program. On failure the descriptor
    // stays in target, whose destructor closes it.
    if (flock(target.lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = "the volume " + target.label +
                " is being catalogued by another program; try again when it is done";
        return false;
    }
    return true;
}

std::string WhenText(std::int64_t made) {
    const auto when = static_cast<std::time_t>(made);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
    return text;
}

} // namespace

// Closing the descriptor releases the flock; the lock file itself stays in the folder. A lockFd of
// -1 means that none was opened, and as copying is deleted no second object closes the same one.
CatalogTarget::~CatalogTarget() {
    if (lockFd >= 0) {
        close(lockFd);
    }
}

bool PrepareCatalog(const Options& options, char letter, CatalogTarget& target,
                    std::string& error) {
    const std::string folder = plat::dos::CatalogFolder();
    if (folder.empty()) {
        error = "no catalog folder: neither XDG_DATA_HOME nor HOME is set";
        return false;
    }
    std::error_code ec;
    // A folder that is already there is no error, and missing parents are made too.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error =
            "cannot make the catalog folder " + Shown(folder, Source::Host) + ": " + ec.message();
        return false;
    }
    // A label asked for skips UniqueLabel, so it may name a catalog that another source holds.
    if (!options.label.empty()) {
        target.label = plat::dos::catalog::FolderNameOf(options.label);
    } else if (!UniqueLabel(folder,
                            plat::dos::catalog::FolderNameOf(plat::dos::VolumeLabelOf(letter)),
                            options.catalogSource, target.label)) {
        error = "no free label for the volume; give one with --label";
        return false;
    }
    target.file = FileOf(folder, target.label);
    return TakeLock(folder, target, error);
}

int ShowCatalogs() {
    std::vector<std::string> refused;
    const std::vector<plat::dos::CatalogSummary> catalogs =
        plat::dos::ListCatalogs(plat::dos::CatalogFolder(), refused);
    // Refused catalogs go to stderr, so stdout carries only the tab-separated lines.
    for (const std::string& line : refused) {
        Say("catalog " + Shown(line, Source::Host));
    }
    for (const plat::dos::CatalogSummary& c : catalogs) {
        std::printf("%s\t%s\t%s\t%llu files\t%llu members\t%llu bytes\n", c.label.c_str(),
                    Shown(c.source, Source::Host).c_str(), WhenText(c.made).c_str(),
                    static_cast<unsigned long long>(c.entries),
                    static_cast<unsigned long long>(c.members),
                    static_cast<unsigned long long>(c.archiveBytes));
    }
    // One refused catalog is enough for status 2, even though the others were listed.
    return refused.empty() ? kStatusDone : kStatusTrouble;
}

int ForgetCatalog(const std::string& label) {
    // The same conversion as in PrepareCatalog, so the text given to --label also finds its file
    // here.
    const std::string name = plat::dos::catalog::FolderNameOf(label);
    const std::string file = FileOf(plat::dos::CatalogFolder(), name);
    if (unlink(file.c_str()) != 0) {
        Say(errno == ENOENT
                ? "no catalog has the label " + Shown(label, Source::Host)
                : "cannot delete " + Shown(file, Source::Host) + ": " + std::strerror(errno));
        return kStatusTrouble;
    }
    return kStatusDone;
}

} // namespace cli
