// The run time's buffered streams, read only: each stream has its own buffer over a read-only
// descriptor (or a served drive's file) and reads with pread at its own position, so a seek
// never calls the kernel (only a seek from the end asks for the file's length).
//
// A fill reads 8 KiB after a seek away from the bytes held, and twice the last fill's length
// (up to 64 KiB) when it goes on where that one ended; the first fill of a stream reads 64 KiB.
// The readers walk headers from the start, and most archives are smaller than that: their
// whole walk is one read, while one that skips large members reads no more than before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/readahead.h"
#include "platform/dos/recording.h"

namespace {

constexpr std::size_t kBufferSize = 8192;                      // a fill after a seek away
constexpr std::size_t kBufferCapacity = std::size_t{64} << 10; // the longest fill, the first
// Positions run from 0 to the largest one a 64-bit seek takes; no read goes past it, so a
// stream never holds a position that seek and tell would refuse.
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int64_t>::max();
// The 32-bit seek and tell of the old run time name positions up to here only.
constexpr std::int64_t kLast32BitPosition = std::numeric_limits<int32_t>::max();
constexpr int kSeekFailed = -1;
constexpr int kByteBits = 8;

} // namespace

struct DOSFILE {
    int fd = -1;                                  // read-only host descriptor
    std::unique_ptr<plat::dos::DriveFile> served; // or the file of a served drive
    std::int64_t bufferStart = 0;                 // file offset of buffer[0]
    std::size_t bufferLength = 0;                 // bytes of the buffer that hold file data
    std::size_t bufferPos = 0;                    // the next byte to hand out
    std::size_t fillLength = kBufferCapacity;     // the length the next fill asks for
    bool eof = false;                             // a read reached the end; cleared by every seek
    bool error = false;                           // a read failed
    int readAheadKind = -1;                       // the kind of file, for the read-ahead
    bool errorTold = false;                       // a failed read was reported
    std::string host;                             // the file's host path, to report it by
    int recorded = -1;                            // the file's number in a recording, or -1
    // The buffer, filled by reads before it is read: the large one when it could be had, else
    // the small one (a process short of memory reads 8 KiB at a time, as it always could).
    std::array<unsigned char, kBufferSize> small;
    std::unique_ptr<unsigned char[]> large;
    unsigned char* buffer = small.data();
    std::size_t capacity = kBufferSize;

    std::int64_t Position() const { return bufferStart + static_cast<std::int64_t>(bufferPos); }
    std::size_t Buffered() const { return bufferLength - bufferPos; }

    // Takes the large buffer when there is memory for it (before the stream's first read).
    void TakeLargeBuffer() {
        large.reset(new (std::nothrow) unsigned char[kBufferCapacity]);
        buffer = large ? large.get() : small.data();
        capacity = large ? kBufferCapacity : small.size();
        fillLength = capacity;
    }
};

namespace {

std::unique_ptr<DOSFILE> NewStream() {
    auto f = std::make_unique_for_overwrite<DOSFILE>();
    f->TakeLargeBuffer();
    return f;
}

// Only reading is offered: "rb" (or "r", read untranslated too).
bool IsReadMode(std::string_view mode) {
    return mode == "rb" || mode == "r";
}

// The buffer is used up: the next read starts a new one at the current position.
void RestartBufferAtPosition(DOSFILE& f) {
    f.bufferStart = f.Position();
    f.bufferLength = 0;
    f.bufferPos = 0;
}

// Bytes of the file at `offset`: the count read, 0 at the end, -1 with errno on an error.
std::int64_t ReadAt(DOSFILE& f, unsigned char* into, std::size_t n, std::int64_t offset) {
    if (f.served) {
        const std::int64_t got = f.served->ReadAt(static_cast<std::uint64_t>(offset), into, n);
        if (got < 0 || got > static_cast<std::int64_t>(n)) {
            errno = EIO; // damaged or unreadable there: no retry helps
            return -1;
        }
        return got;
    }
    return pread(f.fd, into, n, offset);
}

// A read that failed (an I/O error of the disk, not the end of the file) sets the error
// indicator, and is reported as a refusal of the file, once a stream: the reader stops where
// it is, and the front end says why.
void ReportReadError(DOSFILE& f, int error) {
    f.error = true;
    if (!f.errorTold) {
        f.errorTold = true;
        plat::dos::detail::ReportRefusal(plat::dos::Refused::File, f.host, error);
    }
}

// What a recording keeps of a stream's reads: every byte handed to the reader, and the first
// byte of every buffer fill. Served back, a fill at the same place gets the bytes recorded
// from there on (at least that first one), and every byte the reader takes is there, so the
// reader meets the same bytes, ends and errors as when it was recorded.
void Record(const DOSFILE& f, std::int64_t at, const unsigned char* bytes, std::size_t n) {
    if (f.recorded >= 0 && n > 0) {
        plat::dos::detail::RecordRead(f.recorded, static_cast<std::uint64_t>(at), bytes, n);
    }
}

// Copies up to `wanted` bytes to dest; a read that reaches the end sets the end-of-file
// indicator. Answers the bytes copied. A request as large as the buffer goes straight into
// dest.
std::size_t ReadBytes(DOSFILE& f, unsigned char* dest, std::size_t wanted) {
    const auto room = static_cast<std::uint64_t>(kLastPosition - f.Position());
    if (wanted > room) {
        wanted = static_cast<std::size_t>(room);
        f.eof = true;
    }
    std::size_t copied = 0;
    while (copied < wanted) {
        if (f.Buffered() > 0) {
            const std::size_t n = std::min(f.Buffered(), wanted - copied);
            Record(f, f.Position(), f.buffer + f.bufferPos, n);
            std::memcpy(dest + copied, f.buffer + f.bufferPos, n);
            f.bufferPos += n;
            copied += n;
            continue;
        }
        RestartBufferAtPosition(f);
        const std::size_t left = wanted - copied;
        const bool direct = left >= kBufferSize;
        const std::int64_t got = direct ? ReadAt(f, dest + copied, left, f.bufferStart)
                                        : ReadAt(f, f.buffer, f.fillLength, f.bufferStart);
        if (got > 0 && direct) {
            Record(f, f.bufferStart, dest + copied, static_cast<std::size_t>(got));
            copied += static_cast<std::size_t>(got);
            f.bufferStart += got;
        } else if (got > 0) {
            Record(f, f.bufferStart, f.buffer, 1);
            f.bufferLength = static_cast<std::size_t>(got);
            f.fillLength = std::min(f.fillLength * 2, f.capacity); // reading on: read more
        } else if (got == 0) {
            f.eof = true;
            break;
        } else if (errno != EINTR) {
            ReportReadError(f, errno);
            break;
        }
    }
    return copied;
}

bool SeekBase(DOSFILE& f, int origin, std::int64_t& base) {
    switch (origin) {
    case DOS_SEEK_SET:
        base = 0;
        return true;
    case DOS_SEEK_CUR:
        base = f.Position();
        return true;
    case DOS_SEEK_END: {
        if (f.served) {
            base =
                static_cast<std::int64_t>(std::min<std::uint64_t>(f.served->Size(), kLastPosition));
            return true;
        }
        plat::dos::detail::NoteSeekFromEnd(f.readAheadKind);
        struct stat st {};
        if (fstat(f.fd, &st) != 0) {
            return false;
        }
        base = st.st_size;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

namespace {

// A stream over a served drive's file; the read-ahead has nothing to do for it.
DOSFILE* OpenServed(const plat::dos::detail::ServedPath& path) {
    std::unique_ptr<plat::dos::DriveFile> file = path.backend->OpenFile(path.canonical);
    if (!file) {
        return nullptr;
    }
    auto f = NewStream();
    f->served = std::move(file);
    // A read that fails inside the drive is told by the file's host form (IMAGE//PATH).
    if (!path.backend->HostPathOf(path.canonical, f->host)) {
        f->host = path.canonical;
    }
    f->recorded = plat::dos::detail::RecordFileOpened(path.canonical);
    return f.release();
}

} // namespace

DOSFILE* dos_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || !IsReadMode(mode)) {
        return nullptr;
    }
    if (plat::dos::detail::NamesServedDrive(path)) {
        plat::dos::detail::ServedPath served;
        return plat::dos::detail::ResolveServed(path, served) ? OpenServed(served) : nullptr;
    }
    plat::dos::detail::Resolved file;
    if (!plat::dos::detail::Resolve(path, file)) {
        return nullptr;
    }
    const int readAheadKind = plat::dos::detail::NoteFileOpened(file.host, file.canonical);
    if (int recorded = -1; auto reused = plat::dos::detail::ReuseUnchangedFile(file, recorded)) {
        auto f = NewStream();
        f->served = std::move(reused);
        f->recorded = recorded;
        return f.release();
    }
    // Only a regular file of the drive opens, whatever its name holds by now.
    const int fd = plat::dos::detail::OpenRegularFile(file);
    if (fd < 0) {
        const int error = errno;
        plat::dos::detail::RecordRefusal(plat::dos::Refused::File, file.canonical, error);
        plat::dos::detail::ReportRefusal(plat::dos::Refused::File, file.host, error);
        return nullptr;
    }
    auto f = NewStream();
    f->fd = fd;
    f->readAheadKind = readAheadKind;
    f->host = std::move(file.host);
    f->recorded = plat::dos::detail::RecordFileOpened(file.canonical);
    plat::dos::detail::RecordIdentity(f->recorded, fd);
    return f.release();
}

size_t dos_fread(void* dest, size_t size, size_t count, DOSFILE* f) {
    // NOTE: the readers read a header, a name and an extra field per member, one item each and
    // mostly from what the buffer already holds; such a read is one copy and nothing more
    // (size - 1 wraps for a size of 0, which goes the long way).
    if (count == 1 && f != nullptr && dest != nullptr && size - 1 < f->Buffered()) {
        Record(*f, f->Position(), f->buffer + f->bufferPos, size);
        std::memcpy(dest, f->buffer + f->bufferPos, size);
        f->bufferPos += size;
        return 1;
    }
    if (f == nullptr || size == 0 || count == 0) {
        return 0;
    }
    if (dest == nullptr || count > std::numeric_limits<size_t>::max() / size) {
        f->error = true;
        return 0;
    }
    const std::size_t wanted = size * count;
    if (wanted <= f->Buffered()) {
        Record(*f, f->Position(), f->buffer + f->bufferPos, wanted);
        std::memcpy(dest, f->buffer + f->bufferPos, wanted);
        f->bufferPos += wanted;
        return count;
    }
    return ReadBytes(*f, static_cast<unsigned char*>(dest), wanted) / size;
}

namespace {

// Moves to base + offset of the origin; before the start, or past `last`, is refused.
int SeekTo(DOSFILE* f, std::int64_t offset, int origin, std::int64_t last) {
    if (f == nullptr) {
        return kSeekFailed;
    }
    f->eof = false;
    std::int64_t base = 0; // from the start, as the readers mostly seek, needs no look
    if (origin != DOS_SEEK_SET && !SeekBase(*f, origin, base)) {
        return kSeekFailed;
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > last) {
        return kSeekFailed;
    }
    const std::int64_t bufferEnd = f->bufferStart + static_cast<std::int64_t>(f->bufferLength);
    if (target >= f->bufferStart && target <= bufferEnd) {
        f->bufferPos = static_cast<std::size_t>(target - f->bufferStart);
    } else {
        f->bufferStart = target;
        f->bufferLength = 0;
        f->bufferPos = 0;
        f->fillLength = kBufferSize; // away from the bytes held: what lies there is not known
    }
    return 0;
}

} // namespace

// A position that the 32-bit tell could not give back is refused.
int dos_fseek(DOSFILE* f, int32_t offset, int origin) {
    return SeekTo(f, offset, origin, kLast32BitPosition);
}

int dos_fseeki64(DOSFILE* f, int64_t offset, int origin) {
    return SeekTo(f, offset, origin, kLastPosition);
}

int32_t dos_ftell(DOSFILE* f) {
    if (f == nullptr || f->Position() > kLast32BitPosition) {
        return -1;
    }
    return static_cast<int32_t>(f->Position());
}

int64_t dos_ftelli64(DOSFILE* f) {
    return f == nullptr ? -1 : f->Position();
}

int dos_fgetc(DOSFILE* f) {
    if (f == nullptr) {
        return DOS_EOF;
    }
    unsigned char byte = 0;
    return ReadBytes(*f, &byte, 1) == 1 ? byte : DOS_EOF;
}

int dos_getw(DOSFILE* f) {
    if (f == nullptr) {
        return DOS_EOF;
    }
    const int low = dos_fgetc(f);
    const int high = dos_fgetc(f);
    if (f->eof || f->error) {
        return DOS_EOF;
    }
    return low | (high << kByteBits);
}

int dos_feof(DOSFILE* f) {
    return f != nullptr && f->eof ? 1 : 0;
}

int dos_ferror(DOSFILE* f) {
    return f != nullptr && f->error ? 1 : 0;
}

int dos_fclose(DOSFILE* f) {
    if (f == nullptr) {
        return DOS_EOF;
    }
    if (f->fd >= 0) {
        close(f->fd);
    }
    delete f;
    return 0;
}
