// Disk and CD image readers: ISO 9660 (plain, or raw 2352-byte sectors, alone or named by a CUE
// sheet), FAT12/16/32 floppy and partition images, and MBR disk images with a FAT partition.
// Each reader reads its image through a ByteSource, lists a folder as the image stores it and
// opens a file as a bounded stream. Nothing here writes to an image, mounts one or starts a
// helper program; every length and offset read from an image is checked before use. Built as
// the library tqw_images (CMakeLists.txt), which needs only the attribute bits of dos.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::dos::image {

// What a reader reads: bytes of the image at an offset (pread on the image's descriptor), or
// for a raw-sector CD image the 2048 user bytes of each sector, seen as one flat run.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // All n bytes at offset into `into`; false on an error or when any of them lies past the end.
    virtual bool ReadAt(std::uint64_t offset, void* into, std::size_t n) const = 0;
    virtual std::uint64_t Size() const = 0;
};

// What paces the reads of an image file: a read of bytes that a reading of the whole file in
// order is about to pass may be held back until it has, so that it is served from the host's
// cache rather than become a read of the disk of its own. Pace places at once the bytes it can
// (from the cache, without waiting for the disk) and answers how many it placed from the
// start of `into` (0 to n); the source reads the rest itself. Called from any thread.
class ReadPacer {
  public:
    virtual ~ReadPacer() = default;
    virtual std::size_t Pace(int fd, std::uint64_t offset, void* into, std::size_t n) const = 0;
};

// A byte source over a host descriptor, read with pread (after `pacer`, when given). The
// descriptor is borrowed (the caller keeps it open while the source lives) unless `owned`
// says otherwise.
enum class FdOwnership { Borrowed, Owned };
std::unique_ptr<ByteSource> MakeFdSource(int fd, FdOwnership owned = FdOwnership::Borrowed,
                                         std::shared_ptr<const ReadPacer> pacer = nullptr);
// Opens a host file read only (O_NOATIME where allowed, O_NOFOLLOW when asked) and returns its
// descriptor, or -1 with errno set.
enum class Links { Follow, Refuse };
int OpenImageFile(const std::string& hostPath, Links links = Links::Follow);

// One directory entry, as the image stores it.
struct Entry {
    // ISO: the identifier without its ";1" and a trailing "."; FAT: NAME.EXT from the 8.3
    // fields, blanks dropped. Bytes as stored (the caller applies its alias rule to names that
    // are not 8.3); never empty and never holding NUL, '/' or '\' (an entry that would ends
    // its folder's listing as Damaged).
    std::string name;
    // The Joliet / Rock Ridge / VFAT long name in UTF-8, empty when none.
    std::string longName;
    // The DOS bits _A_RDONLY _A_HIDDEN _A_SYSTEM _A_SUBDIR _A_ARCH (ISO: _A_HIDDEN and
    // _A_SUBDIR only).
    std::uint8_t attrib = 0;
    // The DOS stamp (ISO: its recording time with the GMT offset, turned into local time).
    std::uint16_t dosDate = 0, dosTime = 0;
    std::uint64_t size = 0;
    // Opaque to the caller: names the entry for ListFolder (a folder) or OpenFile (a file).
    std::uint64_t node = 0;
};

enum class Status {
    Ok,
    Damaged,  // the image's structures are inconsistent (a loop, an extent past the end, ...)
    ReadError // the image could not be read there
};

// One file's data.
class File {
  public:
    virtual ~File() = default;
    virtual std::uint64_t Size() const = 0;
    // Bytes read into `into` (fewer only at the end of the file, 0 at or past it), or -1 when
    // the image is damaged (a cluster loop, an extent past the end) or cannot be read there.
    virtual std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) = 0;
};

// A folder entry met while listing a folder: the folder it leads to (`child`), found in the
// folder `parent` at its entry `slot`, as the entry `index` of the listing. Whether it is
// sound depends on every folder met before it (a loop back to an ancestor, or a folder that
// two entries hold), so it is checked apart from the listing itself.
struct FolderLink {
    std::uint64_t parent = 0, child = 0, slot = 0;
    std::size_t index = 0;
};

// A volume may be used from several threads at once (its listings and opens are safe to run
// side by side); each File is used by one thread at a time.
class Volume {
  public:
    virtual ~Volume() = default;
    virtual std::uint64_t RootNode() const = 0;
    virtual std::string Label() const = 0; // volume id / FAT label, may be empty
    // The entries of a folder in the order the image holds them, without ".", "..", deleted,
    // associated and volume-label entries; bounded work whatever the image holds. On Damaged
    // or ReadError, `out` holds the entries read before the fault. The same as
    // ListFolderUnchecked followed by CheckLinks.
    Status ListFolder(std::uint64_t node, std::vector<Entry>& out) const;
    // The listing alone, with the folder entries' links in `links` (in their order) unchecked:
    // it depends on the image's bytes only, so it may run on any thread, ahead of need, and
    // gives the same whenever it runs.
    virtual Status ListFolderUnchecked(std::uint64_t node, std::vector<Entry>& out,
                                       std::vector<FolderLink>& links) const = 0;
    // Checks and records a listing's links in their order, as the folders are met: at the
    // first one that is unsound the listing ends there (`kept` lowered to its index) and the
    // answer is Damaged; else `listed`, the listing's own status. `kept` is the number of
    // entries the listing holds. Recording a sound link again changes nothing.
    virtual Status CheckLinks(const std::vector<FolderLink>& links, std::size_t& kept,
                              Status listed) const = 0;
    // nullptr when it cannot be (not a file of this volume). A file may outlive its volume.
    virtual std::unique_ptr<File> OpenFile(const Entry& entry) const = 0;
};

enum class Kind { None, Iso9660, RawCd, CueSheet, FatVolume, MbrDisk };
struct Detected {
    Kind kind = Kind::None;
    std::string why; // the reason when None
};
// The kind of image that descriptor holds, from its content only (never its name).
Detected DetectImage(int fd);
// Opens the image of that descriptor (for a CUE sheet, the data file it names, found in the
// sheet's own folder only, a regular file, never a device or FIFO, not through a link);
// nullptr with `why` set to a short reason ("not a disk or CD image", "the CUE sheet names
// no data track", ...). The descriptor stays the caller's; the volume keeps its own. `pacer`
// paces the reads of the image file itself (not of a CUE sheet's data file, which is another).
std::unique_ptr<Volume> OpenImage(int fd, const std::string& hostPath, std::string& why,
                                  std::shared_ptr<const ReadPacer> pacer = nullptr);

// The readers one by one, over a byte source (the volume keeps it). nullptr with `why` when
// the bytes are not such a volume. Used by OpenImage, the tests and the fuzzers.
std::unique_ptr<Volume> OpenIso9660(std::shared_ptr<const ByteSource> src, std::string& why);
std::unique_ptr<Volume> OpenFat(std::shared_ptr<const ByteSource> src, std::string& why);
std::unique_ptr<Volume> OpenMbr(std::shared_ptr<const ByteSource> src, std::string& why);
// The 2048 user bytes of each raw sector (2352 bytes: mode 1 or mode 2 form 1) from
// `startByte` on, at most `sectorLimit` sectors, as one flat run; nullptr with `why` when the
// first sector has no sync pattern or another mode.
std::shared_ptr<const ByteSource> MakeRawCdSource(std::shared_ptr<const ByteSource> raw,
                                                  std::uint64_t startByte, std::string& why,
                                                  std::uint64_t sectorLimit = UINT64_MAX);

} // namespace plat::dos::image
