// Catalogs: a volume recorded once (what the walk listed and what the archive readers read of
// it) and searched afterwards, mounted or not, through the catalogs drive, a served drive whose
// root holds one folder per catalogued volume by label. Host-side services; not for the
// system's code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::dos {

// The drive table's name for the catalogs drive: [Drives] K=catalogs.
constexpr std::string_view kCatalogsDriveRoot = "catalogs";

// What the host form of a path on the catalogs drive begins with: the host path that follows
// is where the entry was when it was catalogued, not looked at since.
constexpr std::string_view kNotVerifiedMark = "unverified:";

// Where the catalogs live: $XDG_DATA_HOME/tqwfind/catalogs, else
// ~/.local/share/tqwfind/catalogs; empty when neither variable is set.
std::string CatalogFolder();

// What --catalogs shows of one catalog.
struct CatalogSummary {
    std::string file;   // host path of the catalog file
    std::string label;  // the volume's folder on the catalogs drive
    std::string source; // where the volume was when it was catalogued
    bool image = false; // the source is a disk or CD image
    std::int64_t made = 0;
    std::uint64_t entries = 0;
    std::uint64_t members = 0;
    std::uint64_t archiveBytes = 0;
};
// Every catalog file of the folder, by label; a file that cannot be read is left out with a
// line in `refused` naming it and why.
std::vector<CatalogSummary> ListCatalogs(const std::string& folder,
                                         std::vector<std::string>& refused);

// Recording: from BeginRecording on, every folder of drive `letter` that find first lists
// and every byte a stream reads from a file of it is kept, until EndRecording.
// With `previous`, the catalog file made of the same volume before: an archive whose
// identity (device, inode, size, last write and change times) is as recorded there, and whose
// times were then older than the file system's coarsest stamps can tell from the moment it
// was read, is not opened again; its recorded bytes serve the readers. A folder whose
// identity (device, inode, last write and change times) is so is not listed again: its
// recorded names serve, each entry looked at once for its stamp and size now.
// True when `previous` was read and serves.
bool BeginRecording(char letter, const std::string& previous = {});
// Archives the recording read from the volume, and those whose recorded bytes served again;
// folders listed, and those unchanged whose recorded listing served again.
struct RecordingCounts {
    long archivesRead = 0;
    long archivesReused = 0;
    long foldersListed = 0;
    long foldersReused = 0;
};
RecordingCounts CurrentRecordingCounts();
// Before the walk: true when every folder, entry and archive of the previous catalog (of
// this host folder) is as recorded and to be trusted, as the walk would trust each: a walk
// would record what it holds, so none is made, and WriteRecording writes it again as it is,
// with the time of now. The counts of files and members are the previous catalog's.
struct UnchangedVolume {
    std::uint64_t entries = 0;
    std::uint64_t members = 0;
};
bool TakePreviousIfUnchanged(const std::string& source, UnchangedVolume& volume);
// After the walk: true when a folder served from the previous catalog was not as recorded
// after all (an entry of another kind now, a link or a mount point in it): the recording is
// not exact, and the volume is to be walked again with every folder listed.
bool RecordingNeedsFullWalk();
// Writes what was recorded as the catalog file `file`, atomically (a new file renamed over
// the old one, which stays whole until then), and ends the recording. False with the reason.
struct RecordedVolume {
    std::string label;
    std::string source;
    bool image = false;
    std::uint64_t entries = 0;
    std::uint64_t members = 0;
};
bool WriteRecording(const std::string& file, const RecordedVolume& volume, std::string& why);
// What the archive readers compared of the file a stream opened last, while a recording is
// on: each member, its name split as an 8.3 name and upper-cased (11 bytes) and the places of
// it that stand for characters the code page lacks (bit i for byte i); then how its read
// ended: with nothing but member matches, or with anything else besides.
void RecordMemberCompared(std::string_view splitName, std::uint16_t replaced);
void RecordArchiveRead(bool onlyMembers);
// Ends the recording, dropping what was kept.
void DropRecording();

// The label of a mapped drive's volume: an image's own, else the folder's name.
std::string VolumeLabelOf(char letter);

} // namespace plat::dos
