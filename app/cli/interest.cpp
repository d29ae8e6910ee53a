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

// What the run's answers rest on, made once for the run whose key is `key`: its template as a
// masked compare, and the answers of bHandedToTickedReader by extension (the extensions are
// few where the names are many).
struct RunAnswers {
    std::string key;
    NameMask mask{};
    std::vector<std::pair<std::uint64_t, bool>> byExtension; // by the extension's bytes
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
        for (const auto& [known, answer] : TheRunAnswers().byExtension) {
            if (known == packed) {
                return answer;
            }
        }
    }
    char name[kDosNameBuffer] = {};
    std::memcpy(name, dosName.data(), std::min(dosName.size(), kDosNameBuffer - 1));
    const bool answer = bHandedToTickedReader(name);
    if (extension.size() <= sizeof(packed)) {
        TheRunAnswers().byExtension.emplace_back(packed, answer);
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
