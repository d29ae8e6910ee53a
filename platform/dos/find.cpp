// Find first and find next over the caller's 43-byte find_t.
//
// A search lives in one of a bounded number of slots: the folder's listing as find first saw
// it, the pattern, the mask, and (for stamps) an open descriptor of the folder. The record's
// reserved bytes hold the slot, the slot's generation and the next position, so nested
// searches never disturb each other and a copied record goes on where it stopped. A search is
// freed when it answers "no more files"; when every slot is taken, find first drops the least
// recently used search, whose records then answer "no more files" too.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/readahead.h"
#include "platform/dos/readahead_pool.h"
#include "platform/dos/recording.h"
#include "platform/dos/state.h"

namespace plat::dos {
namespace detail {
namespace {

constexpr char kAnyChar = '?';
constexpr char kAnyRest = '*';
constexpr char kBlank = ' ';
constexpr char kDot = '.';
// Every subdirectory lists these two first; a drive's root lists neither.
constexpr std::string_view kDotEntries[] = {".", ".."};
constexpr std::size_t kDotEntryCount = 2;
// An entry with one of these bits is found only when the mask holds that bit too.
constexpr unsigned kMaskedBits = _A_HIDDEN | _A_SYSTEM | _A_SUBDIR;

// Layout of the search state in find_t::reserved.
constexpr std::uint32_t kRecordMark = 0x46494E44U; // a record this layer filled
constexpr std::size_t kMarkOffset = 0;             // 4 bytes
constexpr std::size_t kSlotOffset = 4;             // 2 bytes
constexpr std::size_t kGenerationOffset = 6;       // 4 bytes
constexpr std::size_t kNextOffset = 10;            // 4 bytes
static_assert(kNextOffset + sizeof(std::uint32_t) <= sizeof(find_t::reserved));

struct RecordState {
    std::uint16_t slot = 0;
    std::uint32_t generation = 0;
    std::uint32_t next = 0; // the position find next looks at first
};

SearchTable& Table() {
    return State().searches;
}

// ---- Patterns ----------------------------------------------------------------------------

// Fills one part of a pattern from text, starting at `at`; '*' makes the rest of the part
// '?', characters beyond the part's width are passed over. Stops at a '.'.
void FillPatternPart(std::string_view text, std::size_t& at, char* part, std::size_t width) {
    std::size_t filled = 0;
    for (; at < text.size() && text[at] != kDot; ++at) {
        if (text[at] == kAnyRest) {
            std::fill(part + filled, part + width, kAnyChar);
            filled = width;
        } else if (filled < width) {
            part[filled++] = UpperAscii(text[at]);
        }
    }
}

// DOS's reading of a name pattern: "*.*" is all '?', "A?.TXT" is "A?      TXT".
Pattern ParseNamePattern(std::string_view text) {
    Pattern pattern;
    pattern.fill(kBlank);
    std::size_t at = 0;
    FillPatternPart(text, at, pattern.data(), kNameChars);
    if (at < text.size()) {
        ++at; // the '.'
        FillPatternPart(text, at, pattern.data() + kNameChars, kExtensionChars);
    }
    return pattern;
}

Pattern SplitDosName(std::string_view name) {
    Pattern split;
    split.fill(kBlank);
    const bool dotEntry = name == kDotEntries[0] || name == kDotEntries[1];
    const std::size_t dot = dotEntry ? std::string_view::npos : name.find(kDot);
    const std::string_view base = name.substr(0, std::min(dot, kNameChars));
    std::copy(base.begin(), base.end(), split.begin());
    if (dot != std::string_view::npos) {
        const std::string_view extension = name.substr(dot + 1, kExtensionChars);
        std::copy(extension.begin(), extension.end(), split.begin() + kNameChars);
    }
    return split;
}

bool Matches(const Pattern& pattern, std::string_view dosName) {
    const Pattern split = SplitDosName(dosName);
    for (std::size_t i = 0; i < kPatternChars; ++i) {
        if (pattern[i] != kAnyChar && pattern[i] != split[i]) {
            return false;
        }
    }
    return true;
}

// ---- Candidates --------------------------------------------------------------------------

// One entry of a search, by its position: the dot entries first, then the listing.
struct Candidate {
    std::string_view name;
    unsigned attrib = 0;
    const ListedEntry* entry = nullptr; // nullptr for "." and ".."
};

std::size_t PositionCount(const SearchSlot& s) {
    return s.listing->entries.size() + (s.dotEntries ? kDotEntryCount : 0);
}

Candidate CandidateAt(const SearchSlot& s, std::size_t position) {
    if (s.dotEntries && position < kDotEntryCount) {
        return {kDotEntries[position], _A_SUBDIR, nullptr};
    }
    const ListedEntry& e = s.listing->entries[position - (s.dotEntries ? kDotEntryCount : 0)];
    return {e.dos.View(), e.attrib, &e};
}

// An entry is left out when its DOS path with the drive would not fit in a found-list line,
// or, for a folder, the pattern the walk searches it with would not fit in a DOS path buffer.
bool FitsInPath(std::size_t dosFolderLength, std::size_t nameLength, unsigned attrib) {
    const std::size_t tail = (attrib & _A_SUBDIR) != 0 ? kFolderPatternTail.size() : 0;
    // The entry's path is the folder's, a backslash and the name.
    const std::size_t path = dosFolderLength + 1 + nameLength;
    return path <= kMaxListedPath && path + tail <= kMaxDosPath;
}

bool PathFits(const SearchSlot& s, const Candidate& c) {
    return c.entry == nullptr || FitsInPath(s.dosLength, c.name.size(), c.attrib);
}

bool WantedWhereverItIs(const SearchSlot& s, const Candidate& c) {
    return (c.attrib & s.unwantedBits) == 0 && (s.anyName || Matches(s.pattern, c.name));
}

bool Wanted(const SearchSlot& s, const Candidate& c) {
    return PathFits(s, c) && WantedWhereverItIs(s, c);
}

// Entries of the folder that the search leaves out although they are there: names left
// without an alias, and entries it would answer in a folder less deep.
void TellLeftOut(const SearchSlot& s) {
    if (!LeftOutObserved()) {
        return;
    }
    const Listing& listing = *s.listing;
    if (listing.unnamed != 0) {
        ReportLeftOut(LeftOut::NoAlias, listing.folder);
    }
    if (s.everyPathFits) {
        return;
    }
    for (const ListedEntry& e : listing.entries) {
        const Candidate c{e.dos.View(), e.attrib, &e};
        if (!PathFits(s, c) && WantedWhereverItIs(s, c)) {
            ReportLeftOut(LeftOut::PathTooLong, listing.folder);
            return;
        }
    }
}

// The same for a listed entry, with what was decided once for the folder.
bool WantedEntry(const SearchSlot& s, const ListedEntry& e) {
    return (e.attrib & s.unwantedBits) == 0 &&
           (s.everyPathFits || FitsInPath(s.dosLength, e.dos.length, e.attrib)) &&
           (s.anyName || Matches(s.pattern, e.dos.View()));
}

// The first wanted position from `from` on, or PositionCount when there is none.
// NOTE: inlined into find next (as is the filling of the record), where it runs once for
// every entry of a walk: as calls of their own they cost about a fifth of find next.
[[gnu::always_inline]] inline std::size_t NextWanted(const SearchSlot& s, std::size_t from) {
    const std::size_t dots = s.dotEntries ? kDotEntryCount : 0;
    for (; from < dots; ++from) {
        if (Wanted(s, CandidateAt(s, from))) {
            return from;
        }
    }
    const std::vector<ListedEntry>& entries = s.listing->entries;
    std::size_t at = from - dots;
    while (at < entries.size() && !WantedEntry(s, entries[at])) {
        ++at;
    }
    return at + dots;
}

// ---- Filling the record ------------------------------------------------------------------

void WriteState(find_t& record, const RecordState& state) {
    std::memcpy(record.reserved + kMarkOffset, &kRecordMark, sizeof(kRecordMark));
    std::memcpy(record.reserved + kSlotOffset, &state.slot, sizeof(state.slot));
    std::memcpy(record.reserved + kGenerationOffset, &state.generation, sizeof(state.generation));
    std::memcpy(record.reserved + kNextOffset, &state.next, sizeof(state.next));
}

bool ReadState(const find_t& record, RecordState& state) {
    std::uint32_t mark = 0;
    std::memcpy(&mark, record.reserved + kMarkOffset, sizeof(mark));
    std::memcpy(&state.slot, record.reserved + kSlotOffset, sizeof(state.slot));
    std::memcpy(&state.generation, record.reserved + kGenerationOffset, sizeof(state.generation));
    std::memcpy(&state.next, record.reserved + kNextOffset, sizeof(state.next));
    return mark == kRecordMark && state.slot < kMaxSearches && state.generation != 0;
}

// DOS's size field is 32 bits; a larger file shows the largest size it can hold.
int32_t DosSize(std::uint64_t size) {
    return static_cast<int32_t>(std::min<std::uint64_t>(size, std::numeric_limits<int32_t>::max()));
}

// An entry of a served drive carries its stamp and size; "." and ".." show none.
void FillServedDetails(const Listing& listing, const Candidate& c, find_t& record) {
    if (c.entry == nullptr) {
        return;
    }
    const EntryDetail& detail =
        listing.details[static_cast<std::size_t>(c.entry - listing.entries.data())];
    record.wr_time = detail.time;
    record.wr_date = detail.date;
    if ((c.attrib & _A_SUBDIR) == 0) {
        record.size = DosSize(detail.size);
    }
}

void FillDetails(const SearchSlot& s, const Candidate& c, find_t& record) {
    record.wr_time = 0;
    record.wr_date = 0;
    record.size = 0;
    if (!s.details) {
        return;
    }
    if (!s.listing->details.empty()) {
        FillServedDetails(*s.listing, c, record);
        return;
    }
    const char* hostName = c.entry != nullptr ? s.listing->HostNameZ(*c.entry) : c.name.data();
    struct stat st {};
    if (fstatat(s.folderFd, hostName, &st, 0) != 0) {
        return; // gone since the folder was listed
    }
    const DosStamp stamp = ToDosStamp(st.st_mtim.tv_sec);
    record.wr_time = stamp.time;
    record.wr_date = stamp.date;
    if ((c.attrib & _A_SUBDIR) == 0) {
        // DOS's size field is 32 bits; a larger file shows the largest size it can hold.
        record.size =
            static_cast<int32_t>(std::min<off_t>(st.st_size, std::numeric_limits<int32_t>::max()));
    }
}

void FillEntry(const SearchSlot& s, std::size_t position, find_t& record) {
    const Candidate c = CandidateAt(s, position);
    record.attrib = static_cast<char>(c.attrib);
    if (c.entry != nullptr) {
        static_assert(sizeof(record.name) == sizeof(c.entry->dos.text));
        std::memcpy(record.name, c.entry->dos.text.data(), sizeof(record.name)); // zero-padded
    } else {
        std::memset(record.name, 0, sizeof(record.name));
        std::memcpy(record.name, c.name.data(), c.name.size());
    }
    FillDetails(s, c, record);
}

// ---- Slots -------------------------------------------------------------------------------

// Field by field, so that the strings keep their storage for the next search.
void FreeSlot(SearchSlot& s) {
    if (s.folder != nullptr) {
        LetGoOfFolder(*s.folder, s.folderFd);
    }
    if (s.sharedFolder) {
        LetGoOfWorkersFolder(std::move(s.sharedFolder));
        s.sharedFolder.reset(); // NOTE: a moved-from pointer is empty; said for the checkers
    } else if (s.folderFd >= 0) {
        close(s.folderFd);
    }
    s.generation = 0;
    s.lastUse = 0;
    s.listing.reset();
    s.folderFd = -1;
    s.folder = nullptr;
    s.details = true;
    s.dosLength = 0;
    s.pattern = Pattern{};
    s.anyName = false;
    s.mask = 0;
    s.dotEntries = false;
    s.unwantedBits = 0;
    s.everyPathFits = false;
}

FindFirstScratch& TheFindFirstScratch() {
    return State().findFirstScratch;
}

std::uint16_t TakeSlot() {
    SearchTable& table = Table();
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < kMaxSearches; ++i) {
        if (table.slots[i].generation == 0) {
            chosen = i;
            break;
        }
        if (table.slots[i].lastUse < table.slots[chosen].lastUse) {
            chosen = i;
        }
    }
    FreeSlot(table.slots[chosen]);
    table.slotsUsed = std::max(table.slotsUsed, chosen + 1);
    if (++table.lastGeneration == 0) {
        table.lastGeneration = 1; // 0 marks a free slot
    }
    table.slots[chosen].generation = table.lastGeneration;
    return static_cast<std::uint16_t>(chosen);
}

// NOTE: kept out of line, so that answering an entry (once for every entry of a walk) does not
// pay for the registers that freeing a search (once a folder) needs.
[[gnu::noinline]] unsigned EndSearch(SearchSlot& s) {
    FreeSlot(s);
    return DOSERR_NO_MORE_FILES;
}

// Answers the entry at `position` (or, when none is left, "no more files" and frees the
// search) and moves the record on.
[[gnu::always_inline]] inline unsigned Answer(SearchTable& table, std::uint16_t slotIndex,
                                              std::size_t position, find_t& record) {
    SearchSlot& s = table.slots[slotIndex];
    if (position >= PositionCount(s)) {
        return EndSearch(s);
    }
    s.lastUse = ++table.clock;
    if (s.folder != nullptr) {
        NoteFolderSearchUsed(*s.folder, s.folderFd);
    }
    FillEntry(s, position, record);
    WriteState(record, {slotIndex, s.generation, static_cast<std::uint32_t>(position + 1)});
    return 0;
}

// ---- Read-ahead ---------------------------------------------------------------------------

std::string HostPathIn(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

// A walking search tells the read-ahead that the walk listed this folder.
void QueueReadAhead(const SearchSlot& s, const Resolved& folder) {
    if (!IsWalkingSearch(s.anyName, s.mask)) {
        return;
    }
    if (folder.depth == 0) {
        BeginWalkAhead(folder.host);
    }
    QueueWalkAhead(*s.listing, s.dosLength, folder.depth);
}

// Opens the folder a search is on inside the folder above it (a drive's root as the drive
// table names it) and lists it, unless a read-ahead worker handed it over ready; folderFd and
// kept receive the open folder and its entry in the folder table (and shared the worker's
// descriptor, when folderFd is that). nullptr, with nothing left open, when it cannot be
// opened or read.
ListingPtr ListSearchedFolder(const Resolved& folder, int& folderFd,
                              std::shared_ptr<const HostFd>& shared, KeptFolder*& kept) {
    const FolderName name{folder.root, folder.canonical};
    TakenAhead taken;
    if (ListingPtr ready = ListReadyFolder(name, folder.host, shared, &kept, taken)) {
        folderFd = shared->Get();
        return ready;
    }
    if (folder.parentFd >= 0) {
        folderFd = OpenFolderIn(folder.parentFd, folder.host.c_str() + folder.host.rfind('/') + 1);
    } else {
        folderFd = OpenDriveRoot(folder.host);
    }
    if (folderFd < 0) {
        return nullptr;
    }
    ListingPtr listing = ListKeptFolder(name, folder.host, folderFd, &kept, std::move(taken));
    if (!listing) {
        close(folderFd);
        folderFd = -1;
        kept = nullptr;
    }
    return listing;
}

// Splits "C:\DIR\*.TXT" into the folder part "C:\DIR\" and the name pattern "*.TXT".
void SplitPattern(std::string_view path, std::string_view& folder, std::string_view& namePart) {
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        cut = path.size() >= 2 && path[1] == ':' ? 1 : std::string_view::npos;
    }
    folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
    namePart = cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The pattern, mask and detail of a search in a folder whose canonical DOS path has
// dosLength characters.
void SetCriteria(SearchSlot& search, std::string_view namePart, unsigned attrib,
                 std::size_t dosLength) {
    search.details = Table().detail == FindDetail::Full;
    search.pattern = ParseNamePattern(namePart);
    search.anyName = std::all_of(search.pattern.begin(), search.pattern.end(),
                                 [](char c) { return c == kAnyChar; });
    search.mask = attrib;
    search.dosLength = dosLength;
    search.unwantedBits = kMaskedBits & ~attrib;
    search.everyPathFits = FitsInPath(dosLength, kMaxDosName, _A_SUBDIR);
}

// A volume label as DOS shows it in a find_t: up to eleven characters, a '.' after the
// eighth when there are more, trailing blanks dropped.
DosName VolumeEntryName(std::string_view label) {
    label = label.substr(0, kNameChars + kExtensionChars);
    while (!label.empty() && label.back() == kBlank) {
        label.remove_suffix(1);
    }
    DosName name;
    std::size_t at = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (i == kNameChars) {
            name.text[at++] = kDot;
        }
        name.text[at++] = label[i];
    }
    name.length = static_cast<std::uint8_t>(at);
    return name;
}

// The listing a search of a served drive hands out: the folder's, or with the volume bit in
// the mask at the root, the volume label alone (none when the volume has no label). A folder
// the drive could list only in part is told as a refused one, and hands out what was listed;
// nullptr when the path names no folder of the drive.
ListingPtr ListServedFolder(const ServedPath& folder, unsigned attrib) {
    if ((attrib & _A_VOLID) != 0 && folder.depth == 0) {
        auto listing = std::make_shared<Listing>();
        const DosName label = VolumeEntryName(folder.backend->Label());
        if (label.length != 0) {
            listing->entries.push_back({label, static_cast<std::uint8_t>(_A_VOLID), 0, 0});
            listing->details.emplace_back();
        }
        return listing;
    }
    ListingState state = ListingState::Whole;
    ListingPtr listing = folder.backend->ListFolder(folder.canonical, state);
    if (listing && state == ListingState::Damaged) {
        std::string host;
        folder.backend->HostPathOf(folder.canonical, host);
        ReportRefusal(Refused::Folder, host, EIO);
    }
    if (listing) {
        RecordFolder(folder.canonical, *listing, -1, state);
    }
    return listing;
}

// Takes a slot for a search whose first wanted entry is at `first`, and answers it.
unsigned StartSearch(SearchSlot& search, std::size_t first, find_t& record) {
    const std::uint16_t slotIndex = TakeSlot();
    SearchSlot& slot = Table().slots[slotIndex];
    search.generation = slot.generation;
    std::swap(slot, search); // the freed slot's storage stays here for the next search
    std::memset(record.reserved, 0, sizeof(record.reserved));
    return Answer(Table(), slotIndex, first, record);
}

// Find first on a served drive: its listings come from its backend, with no host folder to
// hold open and nothing to read ahead.
unsigned FindFirstServed(const ServedPath& folder, std::string_view namePart, unsigned attrib,
                         find_t& record) {
    SearchSlot& search = TheFindFirstScratch().search;
    FreeSlot(search);
    search.listing = ListServedFolder(folder, attrib);
    if (!search.listing) {
        return DOSERR_PATH_NOT_FOUND;
    }
    SetCriteria(search, namePart, attrib, folder.canonical.size());
    search.dotEntries = folder.depth > 0;
    const std::size_t first = NextWanted(search, 0);
    if (first >= PositionCount(search)) {
        FreeSlot(search);
        return DOSERR_FILE_NOT_FOUND;
    }
    return StartSearch(search, first, record);
}

unsigned FindFirst(const char* path, unsigned attrib, find_t& record) {
    std::string_view folderPart;
    std::string_view namePart;
    SplitPattern(path, folderPart, namePart);
    if (ServedPath served; !namePart.empty() && ResolveServed(folderPart, served)) {
        return FindFirstServed(served, namePart, attrib, record);
    }
    FindFirstScratch& scratch = TheFindFirstScratch();
    Resolved& folder = scratch.folder;
    if (namePart.empty() || !Resolve(folderPart, folder)) {
        return DOSERR_PATH_NOT_FOUND;
    }
    SearchSlot& search = scratch.search;
    FreeSlot(search);
    search.listing =
        ListSearchedFolder(folder, search.folderFd, search.sharedFolder, search.folder);
    folder.ownedParent.Reset();
    if (!search.listing) {
        const int error = errno;
        RecordRefusal(Refused::Folder, folder.canonical, error);
        ReportRefusal(Refused::Folder, folder.host, error);
        return DOSERR_PATH_NOT_FOUND;
    }
    // Held from here on, so that nothing done before the search takes its slot (dropping the
    // least recently used search among them) lets go of the folder.
    HoldFolder(*search.folder, search.folderFd, search.listing);
    RecordFolder(folder.canonical, *search.listing, search.folderFd);
    SetCriteria(search, namePart, attrib, folder.canonical.size());
    search.dotEntries = folder.depth > 0;
    TellLeftOut(search);
    QueueReadAhead(search, folder);
    const std::size_t first = NextWanted(search, 0);
    if (first >= PositionCount(search)) {
        FreeSlot(search);
        return DOSERR_FILE_NOT_FOUND;
    }
    return StartSearch(search, first, record);
}

unsigned FindNext(find_t& record) {
    RecordState state;
    if (!ReadState(record, state)) {
        return DOSERR_NO_MORE_FILES;
    }
    SearchTable& table = Table();
    const SearchSlot& s = table.slots[state.slot];
    if (s.generation != state.generation) {
        return DOSERR_NO_MORE_FILES; // freed, or dropped for a newer search
    }
    return Answer(table, state.slot, NextWanted(s, state.next), record);
}

} // namespace

void EndEverySearch(SearchTable& table) {
    for (SearchSlot& s : table.slots) {
        if (s.generation != 0) {
            FreeSlot(s);
        }
    }
}

// NOTE: the read-ahead's jobs are what a walking search hands out, by the rules above (the
// masked bits, FitsInPath): a change to those rules is made here too, or the workers read
// what the walk never asks for and miss what it does.
std::vector<ReadAheadJob> WalkJobsOf(const Listing& listing, std::size_t dosFolderLength, int depth,
                                     const OpenedKinds& kinds) {
    std::vector<ReadAheadJob> jobs;
    for (const ListedEntry& e : listing.entries) {
        if (kinds.empty() && (e.attrib & _A_SUBDIR) == 0) {
            continue; // no kind opened yet: only folders are read ahead
        }
        // As a walking search (folders wanted, hidden and system entries not) hands them out.
        if ((e.attrib & kMaskedBits & ~_A_SUBDIR) != 0 ||
            !FitsInPath(dosFolderLength, e.dos.length, e.attrib)) {
            continue;
        }
        const std::size_t dosLength = dosFolderLength + 1 + e.dos.length;
        if ((e.attrib & _A_SUBDIR) != 0) {
            jobs.push_back({ReadAheadJob::Kind::Folder,
                            HostPathIn(listing.folder, listing.HostName(e)), dosLength, depth + 1,
                            false, nullptr});
            continue;
        }
        const auto extension = ExtensionOf(e.dos.View());
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const OpenedKind& k) {
            return k.extension == extension;
        });
        if (kind != kinds.end()) {
            jobs.push_back({ReadAheadJob::Kind::File,
                            HostPathIn(listing.folder, listing.HostName(e)), dosLength, depth + 1,
                            kind->tail, nullptr});
        }
    }
    return jobs;
}

} // namespace detail

void SetFindDetail(FindDetail detail) {
    detail::Table().detail = detail;
}

int OpenSearches() {
    int open = 0;
    for (const detail::SearchSlot& s : detail::Table().slots) {
        open += s.generation != 0 ? 1 : 0;
    }
    return open;
}

} // namespace plat::dos

unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* buf) {
    if (path == nullptr || buf == nullptr) {
        return DOSERR_PATH_NOT_FOUND;
    }
    return plat::dos::detail::FindFirst(path, attrib, *buf);
}

unsigned _dos_findnext(find_t* buf) {
    if (buf == nullptr) {
        return DOSERR_NO_MORE_FILES;
    }
    return plat::dos::detail::FindNext(*buf);
}
