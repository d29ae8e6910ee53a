#include "app/cli/interest.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/dos/interest.h"
#include "search/search.h"

namespace cli {
namespace {

constexpr std::size_t kDosNameBuffer = 13; // "FILENAME.EXT" and its end

bool FileCounts(std::string_view dosName) {
    if (dosName.size() >= kDosNameBuffer) {
        return true; // no DOS name is this long; served rather than judged
    }
    char name[kDosNameBuffer] = {};
    std::memcpy(name, dosName.data(), dosName.size());
    return bFileCanGiveLine(name);
}

// The run's template and switches, which the answers above depend on.
std::string RunKey() {
    std::string key(reinterpret_cast<const char*>(&matchname), sizeof(matchname));
    for (const BOOL b : {bSearchARCFiles, bSearchARJFiles, bSearchDWCFiles, bSearchLZHFiles,
                         bSearchPAKFiles, bSearchZIPFiles, bSearchZOOFiles}) {
        key.push_back(b != 0 ? '1' : '0');
    }
    return key;
}

} // namespace

void TellRunInterest() {
    const char* prune = std::getenv("TQWFIND_CATALOG_PRUNE");
    if (prune != nullptr && std::string_view(prune) == "off") {
        plat::dos::SetWalkInterest({});
        return;
    }
    plat::dos::SetWalkInterest({FileCounts, RunKey});
}

} // namespace cli
