// What a drive serves. A drive is a host folder (the layer's own code in listing.cpp,
// folders.cpp, hostfiles.cpp and stream.cpp, with its read-ahead) or a served drive: one whose
// folders, files and stamps come from a DriveBackend, such as a disk or CD image
// (imagedrive.cpp). Find first and find next, the streams, _lopen, _dos_getftime, filelength
// and the DOS-to-host paths reach a served drive only through this interface, by the
// canonical DOS paths that the listings spell ("E:", "E:\DIR", "E:\DIR\FILE.TXT"), so a drive
// that replays a recorded copy of a volume (its listings and the bytes of its archives) can
// be a backend too, and so can one whose root holds one folder per recorded volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/internal.h"

namespace plat::dos {

// One file of a served drive, open for reading.
class DriveFile {
  public:
    virtual ~DriveFile() = default;
    virtual std::uint64_t Size() const = 0;
    virtual detail::DosStamp Stamp() const = 0;
    // Bytes read into `into` (fewer only at the end, 0 at or past it), or -1 when the drive
    // cannot give them (damaged or unreadable there).
    virtual std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t n) = 0;
};

// How far a served folder could be listed.
enum class ListingState { Whole, Damaged };

class DriveBackend {
  public:
    virtual ~DriveBackend() = default;
    // The folder of that canonical DOS path: its entries in DOS-name order, each with its
    // stamp and size (Listing::details), the names a host path shows in Listing::hostNames.
    // nullptr when the path names no folder of the drive. `state` says whether the folder
    // was damaged; a damaged folder lists what could be read before the fault.
    virtual detail::ListingPtr ListFolder(std::string_view canonical, ListingState& state) = 0;
    // The file of that canonical DOS path; nullptr when it names no file of the drive.
    virtual std::unique_ptr<DriveFile> OpenFile(std::string_view canonical) = 0;
    // The host form of that canonical DOS path: where the drive lives on the host, "//", and
    // the path inside it; false when the path names nothing on the drive.
    virtual bool HostPathOf(std::string_view canonical, std::string& host) = 0;
    // The volume label, empty for none.
    virtual std::string Label() const = 0;
};

// A served drive's file opened by its DOS path; nullptr when the path is on no served drive
// or leads to no file there.
std::unique_ptr<DriveFile> OpenServedFile(std::string_view dosPath);

namespace detail {

// The backend of a mapped drive, nullptr for a host folder or no drive.
DriveBackend* BackendOf(char letter);

// A DOS path on a served drive: its backend and canonical spelling.
struct ServedPath {
    DriveBackend* backend = nullptr;
    std::string canonical; // "E:", "E:\DIR\FILE.TXT"
    int depth = 0;         // components below the root
};
// Whether the DOS path names a served drive (its own letter, or the current drive's), before
// any of it is spelled: a path of a host drive need not be spelled twice to learn it is none.
bool NamesServedDrive(std::string_view dosPath);
// True, with `out` filled, when the DOS path lies on a served drive and spells a valid path
// there; false for a host drive, no drive, or a path that names nothing.
bool ResolveServed(std::string_view dosPath, ServedPath& out);

// Where a canonical DOS path of an image's drive lies: the image file's host path and the
// path inside it (DriveBackend::HostPathOf joins them with "//"); false for a backend of
// another kind or a path that names nothing.
bool PlaceInImage(DriveBackend& backend, std::string_view canonical, std::string& imagePath,
                  std::string& pathInside);

// The backend that serves the image file at hostPath, or nullptr with the reason in `why`.
std::unique_ptr<DriveBackend> OpenImageDrive(const std::string& hostPath, std::string& why);

// The catalogs drive over the catalogs of CatalogFolder() (platform/dos/catalog.h).
std::unique_ptr<DriveBackend> OpenCatalogsDrive();
// A catalog file's bytes, read whole; false with the reason.
bool ReadCatalogFile(const std::string& path, std::string& bytes, std::string& why);

} // namespace detail
} // namespace plat::dos
