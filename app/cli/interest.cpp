#include "app/cli/interest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/catalog.h"
#include "platform/dos/catalogfile.h"
#include "platform/dos/interest.h"
#include "search/namemask.h"
#include "search/search.h"

namespace cli {
namespace {

constexpr std::size_t kDosNameBuffer = 13; // "FILENAME.EXT" and its end

// The answers of bHandedToTickedReader by extension (its bytes, packed), in a table of open
// addressing that doubles when half full: the extensions are few where the names are many.
class ExtensionAnswers {
  public:
    const bool* Find(std::uint64_t packed) const {
        if (slots_.empty()) {
            return nullptr;
        }
        for (std::size_t at = Home(packed);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (!slot.used) {
                return nullptr;
            }
            if (slot.packed == packed) {
                return &slot.answer;
            }
        }
    }
    void Add(std::uint64_t packed, bool answer) {
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<Slot> old = std::move(slots_);
            slots_.assign(std::max<std::size_t>(kFirstSlots, 2 * old.size()), Slot{});
            used_ = 0;
            for (const Slot& slot : old) {
                if (slot.used) {
                    Put(slot.packed, slot.answer);
                }
            }
        }
        Put(packed, answer);
    }

  private:
    struct Slot {
        std::uint64_t packed = 0;
        bool answer = false;
        bool used = false;
    };
    static constexpr std::size_t kFirstSlots = 64;
    static constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
    std::size_t Home(std::uint64_t packed) const {
        return static_cast<std::size_t>((packed * kSpread) >> 40U) & (slots_.size() - 1);
    }
    void Put(std::uint64_t packed, bool answer) {
        std::size_t at = Home(packed);
        while (slots_[at].used && slots_[at].packed != packed) {
            at = (at + 1) & (slots_.size() - 1);
        }
        used_ += slots_[at].used ? 0 : 1;
        slots_[at] = {packed, answer, true};
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// What the run's answers rest on, made once for the run whose key is `key`: its template as a
// masked compare, and the readers' answers by extension.
struct RunAnswers {
    std::string key;
    NameMask mask{};
    ExtensionAnswers byExtension;
};

RunAnswers& TheRunAnswers() {
    static RunAnswers answers;
    return answers;
}

// The run's template and switches, which the answers depend on.
std::string RunKey() {
    std::string key(reinterpret_cast<const char*>(&matchname), sizeof(matchname));
    for (const BOOL b : {bSearchARCFiles, bSearchARJFiles, bSearchDWCFiles, bSearchLZHFiles,
                         bSearchPAKFiles, bSearchZIPFiles, bSearchZOOFiles}) {
        key.push_back(b != 0 ? '1' : '0');
    }
    return key;
}

std::string KeyOfRun() {
    std::string key = RunKey();
    RunAnswers& answers = TheRunAnswers();
    if (answers.key != key) {
        answers = {key, {}, {}};
        vMakeNameMask(&matchname, &answers.mask);
    }
    return key;
}

const RunAnswers& CurrentAnswers() {
    if (TheRunAnswers().key.empty()) {
        KeyOfRun();
    }
    return TheRunAnswers();
}

// bNameMatchesTemplate's answer, as its masked compare gives it.
bool NameMatches(std::string_view dosName) {
    const std::size_t length = std::min<std::size_t>(dosName.size(), kDosNameBuffer);
    return bNameMaskMatches(&CurrentAnswers().mask, dosName.data(), static_cast<int>(length));
}

// bHandedToTickedReader's answer, asked once for each extension of the run.
bool HandedToTickedReader(std::string_view dosName) {
    const std::size_t dot = dosName.find('.');
    const std::string_view extension = dosName.substr(std::min(dot, dosName.size()));
    std::uint64_t packed = 0;
    if (extension.size() <= sizeof(packed)) {
        std::memcpy(&packed, extension.data(), extension.size());
        if (const bool* known = TheRunAnswers().byExtension.Find(packed)) {
            return *known;
        }
    }
    char name[kDosNameBuffer] = {};
    std::memcpy(name, dosName.data(), std::min(dosName.size(), kDosNameBuffer - 1));
    const bool answer = bHandedToTickedReader(name);
    if (extension.size() <= sizeof(packed)) {
        TheRunAnswers().byExtension.Add(packed, answer);
    }
    return answer;
}

bool FileCounts(std::string_view dosName) {
    if (dosName.size() >= kDosNameBuffer) {
        return true; // no DOS name is this long; served rather than judged
    }
    if (dosName.empty() || dosName[0] == '.') {
        char name[kDosNameBuffer] = {};
        std::memcpy(name, dosName.data(), dosName.size());
        return bFileCanGiveLine(name);
    }
    return NameMatches(dosName) || HandedToTickedReader(dosName);
}

constexpr std::size_t kSplitName = sizeof(fullfilename::filename) - 1;
constexpr std::size_t kSplitExtension = sizeof(fullfilename::fileextension) - 1;
static_assert(kSplitName + kSplitExtension == plat::dos::catalog::kSplitNameBytes);

// A recorded member back in the form the readers compare, and asked as they ask it.
bool MemberMatches(std::string_view splitName, std::uint16_t replaced) {
    if (splitName.size() != kSplitName + kSplitExtension) {
        return true;
    }
    fullfilename name{};
    fullfilename marks{};
    for (std::size_t i = 0; i < kSplitName + kSplitExtension; ++i) {
        const bool inName = i < kSplitName;
        char* part = inName ? name.filename : name.fileextension;
        char* mark = inName ? marks.filename : marks.fileextension;
        const std::size_t at = inName ? i : i - kSplitName;
        part[at] = splitName[i];
        mark[at] = static_cast<char>((replaced >> i) & 1U);
    }
    return bMemberCanMatch(&name, &marks);
}

// What the readers compare, told to the recording in the form a catalog keeps.
void OnMemberCompared(const fullfilename* pName, const fullfilename* pReplaced) {
    char split[kSplitName + kSplitExtension];
    std::uint16_t replaced = 0;
    for (std::size_t i = 0; i < sizeof(split); ++i) {
        const bool inName = i < kSplitName;
        const std::size_t at = inName ? i : i - kSplitName;
        split[i] = inName ? pName->filename[at] : pName->fileextension[at];
        const char mark = inName ? pReplaced->filename[at] : pReplaced->fileextension[at];
        replaced = static_cast<std::uint16_t>(replaced | (mark != 0 ? 1U << i : 0U));
    }
    plat::dos::RecordMemberCompared(std::string_view(split, sizeof(split)), replaced);
}

void OnArchiveRead(BOOL bOnlyMembers) {
    plat::dos::RecordArchiveRead(bOnlyMembers != 0);
}

constexpr ArchiveWatch kRecordingWatch = {OnMemberCompared, OnArchiveRead};

} // namespace

void WatchArchivesForRecording() {
    pArchiveWatch = &kRecordingWatch;
}

void TellRunInterest() {
    const char* prune = std::getenv("TQWFIND_CATALOG_PRUNE");
    if (prune != nullptr && std::string_view(prune) == "off") {
        plat::dos::SetWalkInterest({});
        return;
    }
    plat::dos::SetWalkInterest({FileCounts, KeyOfRun, NameMatches, MemberMatches});
}

} // namespace cli
