// The drive table and the selection that the command line asks for.
#include "app/cli/drives.h"

#include <algorithm>
#include <string_view>

#include "platform/dos/catalog.h"

namespace cli {

namespace {

// Folders after SPEC take the first free letter in this order, as a DOS machine's hard
// disks come after its two floppy drives.
constexpr std::string_view kFolderLetters = "CDEFGHIJKLMNOPQRSTUVWXYZAB";

// The pointer leads into the vector, so it holds only until the next push_back; callers use it at
// once.
plat::dos::Drive* Find(std::vector<plat::dos::Drive>& table, char letter) {
    for (plat::dos::Drive& drive : table) {
        if (drive.letter == letter) {
            return &drive;
        }
    }
    return nullptr;
}

// Keeps each letter once, as --drive C with --all-drives would otherwise select C twice.
void Select(std::vector<char>& selected, char letter) {
    if (std::find(selected.begin(), selected.end(), letter) == selected.end()) {
        selected.push_back(letter);
    }
}

// Puts each --drive L=DIR into the table, in place of the table's own L.
void MapChosenFolders(const Options& options, DrivePlan& plan) {
    for (const DriveChoice& choice : options.drives) {
        // A letter without a folder only selects a drive, which SelectChosenLetters does.
        if (choice.folder.empty()) {
            continue;
        }
        // When a letter is given twice, the later folder wins.
        if (plat::dos::Drive* drive = Find(plan.table, choice.letter)) {
            drive->root = choice.folder;
        } else {
            plan.table.push_back({choice.letter, choice.folder});
        }
    }
}

// Must run after MapChosenFolders: a letter given with a folder is in the table by then, so only a
// letter given alone can fail here.
bool SelectChosenLetters(const Options& options, DrivePlan& plan, std::string& error) {
    for (const DriveChoice& choice : options.drives) {
        if (Find(plan.table, choice.letter) == nullptr) {
            error = std::string("drive ") + choice.letter +
                    ": is not in the drive table ([Drives] of WIN.INI); give it a folder "
                    "with --drive " +
                    choice.letter + "=DIR";
            return false;
        }
        Select(plan.selected, choice.letter);
    }
    return true;
}

bool MapPositionalFolders(const Options& options, DrivePlan& plan, std::string& error) {
    // Kept from one folder to the next, since letters already passed stay taken. With C and D in
    // the table, two folders get E and F.
    std::size_t next = 0;
    for (const std::string& folder : options.folders) {
        while (next < kFolderLetters.size() && Find(plan.table, kFolderLetters[next]) != nullptr) {
            ++next;
        }
        if (next == kFolderLetters.size()) {
            error = "too many folders: every drive letter from A: to Z: is taken";
            return false;
        }
        plan.table.push_back({kFolderLetters[next], folder});
        Select(plan.selected, kFolderLetters[next]);
    }
    return true;
}

// --catalogs-drive: the catalogs drive as K:, else the next free letter.
bool MapCatalogsDrive(const Options& options, DrivePlan& plan, std::string& error) {
    if (!options.catalogsDrive) {
        return true;
    }
    constexpr char kCatalogsLetter = 'K';
    const auto free = [&](char letter) { return Find(plan.table, letter) == nullptr; };
    char letter = kCatalogsLetter;
    if (!free(letter)) {
        // Only reached when K is taken. The search starts again at C, so with C and K in use the
        // drive becomes D.
        const auto next = std::find_if(kFolderLetters.begin(), kFolderLetters.end(), free);
        if (next == kFolderLetters.end()) {
            error = "no free drive letter for the catalogs drive";
            return false;
        }
        letter = *next;
    }
    plan.table.push_back({letter, std::string(plat::dos::kCatalogsDriveRoot)});
    Select(plan.selected, letter);
    return true;
}

} // namespace

// With only --drive D=DIR the table starts empty and ends up holding D alone; adding --drive E
// brings the loaded table in, because E's folder can come only from there.
bool NeedsDriveTable(const Options& options) {
    const bool letterAlone = std::any_of(options.drives.begin(), options.drives.end(),
                                         [](const DriveChoice& c) { return c.folder.empty(); });
    return letterAlone || options.allDrives ||
           (options.drives.empty() && options.folders.empty() && !options.catalogsDrive);
}

bool PlanDrives(const Options& options, const std::vector<plat::dos::Drive>& loaded,
                DrivePlan& plan, std::string& error) {
    // Drops whatever an earlier call left in the plan. After a false answer the plan may be partly
    // filled.
    plan = DrivePlan{};
    if (NeedsDriveTable(options)) {
        plan.table = loaded;
    }
    MapChosenFolders(options, plan);
    // The order decides who gets a letter: --drive first, then the folders after SPEC, then the
    // catalogs drive, which moves off K when one of the others has it. The first failure stops the
    // chain, so error keeps its reason.
    if (!SelectChosenLetters(options, plan, error) || !MapPositionalFolders(options, plan, error) ||
        !MapCatalogsDrive(options, plan, error)) {
        return false;
    }
    // Comes after the mapping, so that drives added on the command line are selected along with
    // the loaded ones.
    if (options.allDrives) {
        for (const plat::dos::Drive& drive : plan.table) {
            Select(plan.selected, drive.letter);
        }
    }
    // Letters were added in order of assignment, where A and B come last; sorting puts them first
    // again.
    std::sort(
        plan.table.begin(), plan.table.end(),
        [](const plat::dos::Drive& a, const plat::dos::Drive& b) { return a.letter < b.letter; });
    std::sort(plan.selected.begin(), plan.selected.end());
    return true;
}

} // namespace cli
