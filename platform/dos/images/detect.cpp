// Which kind of image a file holds, from its content only, and the opening of its volume.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/dos/images/bytes.h"
#include "platform/dos/images/cue.h"
#include "platform/dos/images/mbr.h"
#include "platform/dos/images/rawcd.h"

namespace plat::dos::image {
namespace {

// Tells what kind of image a file holds by testing its content in a fixed order, then opens the
// matching volume. DetectImage only borrows the descriptor, and the first test that succeeds
// decides. OpenImage runs it first, then gives the chosen opener a source on a duplicate
// descriptor. A raw CD is first wrapped as plain sectors and then opened as ISO 9660, while a CUE
// sheet goes to its own opener with the host path.
constexpr std::uint64_t kIsoDescriptorSector = 16;
constexpr std::size_t kStandardIdAt = 1;
constexpr std::size_t kRawMode1Data = 16;
constexpr std::size_t kRawMode2Data = 24;
constexpr std::string_view kStandardId = "CD001";

// A failed read, as on a file too short to hold the descriptor, counts as no match.
bool HasCd001(const ByteSource& src, std::uint64_t at) {
    std::array<char, 5> id{};
    return src.ReadAt(at + kStandardIdAt, id.data(), id.size()) &&
           std::string_view(id.data(), id.size()) == kStandardId;
}

bool IsRawCd(const ByteSource& src) {
    const std::uint64_t descriptor = kIsoDescriptorSector * kRawSectorBytes;
    // User data starts 16 bytes into a Mode 1 sector but 24 into a Mode 2 one, so the identifier
    // is looked for at both places.
    return HasRawSync(src, 0) && HasRawSync(src, descriptor) &&
           (HasCd001(src, descriptor + kRawMode1Data) || HasCd001(src, descriptor + kRawMode2Data));
}

bool IsCueSheet(const ByteSource& src) {
    // The size is checked before the buffer is made, so a large disk image is never read whole
    // here.
    if (src.Size() > kMostCueSheetBytes) {
        return false;
    }
    std::vector<std::uint8_t> text(static_cast<std::size_t>(src.Size()));
    return src.ReadAt(0, text.data(), text.size()) && LooksLikeCueSheet(text);
}

// A descriptor of its own for the volume, so that the caller may close theirs.
std::shared_ptr<const ByteSource> OwnSource(int fd, std::shared_ptr<const ReadPacer> pacer) {
    // The duplicate refers to the same open file but is closed separately, and it does not pass to
    // a program started by exec.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return own < 0 ? nullptr : MakeFdSource(own, FdOwnership::Owned, std::move(pacer));
}

} // namespace

Detected DetectImage(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return {Kind::None, "it cannot be read"};
    }
    if (!S_ISREG(st.st_mode)) {
        return {Kind::None, "not a regular file"};
    }
    const auto src = MakeFdSource(fd, FdOwnership::Borrowed);
    if (src == nullptr || src->Size() == 0) {
        return {Kind::None, "the file is empty"};
    }
    if (HasCd001(*src, kIsoDescriptorSector * kCookedSectorBytes)) {
        return {Kind::Iso9660, {}};
    }
    if (IsRawCd(*src)) {
        return {Kind::RawCd, {}};
    }
    if (IsCueSheet(*src)) {
        return {Kind::CueSheet, {}};
    }
    std::string why;
    // A FAT volume's own boot sector is asked first: an MBR's boot code is no parameter block.
    if (OpenFat(MakeFdSource(fd, FdOwnership::Borrowed), why) != nullptr) {
        return {Kind::FatVolume, {}};
    }
    if (FirstFatPartition(*src, why)) {
        return {Kind::MbrDisk, {}};
    }
    // This compares the message itself, so the text set by FirstFatPartition must stay the same as
    // this literal. Another message, about a table that was found but cannot be used, is passed on
    // as it is.
    if (why != "no partition table") {
        return {Kind::None, why};
    }
    return {Kind::None, "not a disk or CD image (no ISO 9660 volume, raw CD sectors, CUE sheet, "
                        "FAT boot sector or partition table)"};
}

std::unique_ptr<Volume> OpenImage(int fd, const std::string& hostPath, std::string& why,
                                  std::shared_ptr<const ReadPacer> pacer) {
    const Detected d = DetectImage(fd);
    if (d.kind == Kind::None) {
        why = d.why;
        return nullptr;
    }
    // Handled before a source is made, since the volume's data is in the file the sheet names, not
    // in this one.
    if (d.kind == Kind::CueSheet) {
        return OpenCueSheet(fd, hostPath, why);
    }
    std::shared_ptr<const ByteSource> src = OwnSource(fd, std::move(pacer));
    if (src == nullptr) {
        why = "it cannot be read";
        return nullptr;
    }
    switch (d.kind) {
    case Kind::Iso9660:
        return OpenIso9660(std::move(src), why);
    case Kind::RawCd: {
        auto cooked = MakeRawCdSource(std::move(src), 0, why);
        return cooked == nullptr ? nullptr : OpenIso9660(std::move(cooked), why);
    }
    case Kind::FatVolume:
        return OpenFat(std::move(src), why);
    case Kind::MbrDisk:
        return OpenMbr(std::move(src), why);
    // Both kinds have returned above; they are listed so that the switch names each kind.
    case Kind::None:
    case Kind::CueSheet:
        break;
    }
    return nullptr;
}

} // namespace plat::dos::image
