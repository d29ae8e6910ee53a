// The byte sources under the readers: a host descriptor read with pread, and a window of
// another source (a partition of a disk image, the data track inside a CUE sheet's file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos/images/bytes.h"

namespace plat::dos::image {
namespace {

// Gives the image readers random access to bytes, from a host descriptor or from a window of
// another source. OpenImageFile yields a descriptor, MakeFdSource takes its size and wraps it, and
// MakeSliceSource puts a window over a source, passing each read down with its start added. ReadAt
// returns true only when all the bytes asked for were placed. Volume::ListFolder and the UTF-8
// encoder serve the volume readers beside them.
class FdSource final : public ByteSource {
  public:
    FdSource(int fd, FdOwnership owned, std::uint64_t size, std::shared_ptr<const ReadPacer> pacer)
        : fd_(fd), owned_(owned), size_(size), pacer_(std::move(pacer)) {}
    // Not copyable, since two copies of an owned source would both close the same descriptor.
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;
    ~FdSource() override {
        if (owned_ == FdOwnership::Owned) {
            ::close(fd_);
        }
    }
    bool ReadAt(std::uint64_t offset, void* into, std::size_t n) const override {
        if (!detail::Fits(offset, n, size_)) {
            return false;
        }
        auto* to = static_cast<char*>(into);
        if (pacer_ != nullptr) {
            // The pacer may place the first bytes itself, and the loop below reads the rest: with
            // n 4096 and 1024 placed, it asks for 3072 bytes from offset + 1024. The min keeps n
            // from wrapping below zero.
            const std::size_t placed = std::min(n, pacer_->Pace(fd_, offset, into, n));
            to += placed;
            n -= placed;
            offset += placed;
        }
        // One pread may return fewer bytes than asked, so the loop goes on until n is 0. On
        // failure the buffer may already hold part of the data.
        while (n > 0) {
            const ssize_t got = ::pread(fd_, to, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false; // an error, or the file shrank under us
            }
            to += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }
    std::uint64_t Size() const override { return size_; }

  private:
    int fd_;
    FdOwnership owned_;
    std::uint64_t size_; // taken once at the start: an image is not expected to change
    std::shared_ptr<const ReadPacer> pacer_;
};

class SliceSource final : public ByteSource {
  public:
    SliceSource(std::shared_ptr<const ByteSource> parent, std::uint64_t start, std::uint64_t length)
        : parent_(std::move(parent)), start_(start), length_(length) {}
    bool ReadAt(std::uint64_t offset, void* into, std::size_t n) const override {
        // The range is checked against the window first, so a read inside the parent but past the
        // window still fails.
        return detail::Fits(offset, n, length_) && parent_->ReadAt(start_ + offset, into, n);
    }
    std::uint64_t Size() const override { return length_; }

  private:
    std::shared_ptr<const ByteSource> parent_;
    std::uint64_t start_, length_;
};

} // namespace

Status Volume::ListFolder(std::uint64_t node, std::vector<Entry>& out) const {
    const std::size_t before = out.size();
    std::vector<FolderLink> links;
    const Status listed = ListFolderUnchecked(node, out, links);
    std::size_t kept = out.size() - before;
    for (FolderLink& link : links) {
        // Link indexes count from the start of `out`, which may hold entries from before the call.
        // CheckLinks gets them counted from this folder's first entry: with 3 entries before,
        // index 5 becomes 2.
        link.index -= before;
    }
    const Status checked = CheckLinks(links, kept, listed);
    // Cuts the new entries down to `kept` and leaves those the caller already had.
    out.resize(before + kept);
    return checked;
}

std::unique_ptr<ByteSource> MakeFdSource(int fd, FdOwnership owned,
                                         std::shared_ptr<const ReadPacer> pacer) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) {
        // An owned descriptor is taken over even on failure, so the caller must not close it after
        // a nullptr; one not owned stays open.
        if (fd >= 0 && owned == FdOwnership::Owned) {
            ::close(fd);
        }
        return nullptr;
    }
    return std::make_unique<FdSource>(fd, owned, static_cast<std::uint64_t>(st.st_size),
                                      std::move(pacer));
}

int OpenImageFile(const std::string& hostPath, Links links) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK; // a FIFO does not block the open
    if (links == Links::Refuse) {
        // O_NOFOLLOW refuses a link only as the path's last component; links in the folders before
        // it are still followed.
        flags |= O_NOFOLLOW;
    }
    // NOTE: O_NOATIME is refused with EPERM on a file the process does not own, unless it
    // has the rights; then the file is opened without it.
    int fd = ::open(hostPath.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::open(hostPath.c_str(), flags);
    }
    // The flag was needed only for the open. The current flags are read first because F_SETFL sets
    // them as a whole.
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

namespace detail {

// Appends one code point in one to four bytes, the lead byte telling the length: 0x20AC becomes E2
// 82 AC. The value is not checked, so callers must have joined surrogate pairs before.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::shared_ptr<const ByteSource> MakeSliceSource(std::shared_ptr<const ByteSource> parent,
                                                  std::uint64_t start, std::uint64_t length) {
    // Checked once here, so that start_ + offset stays inside the parent for each read the slice
    // lets through.
    if (parent == nullptr || !Fits(start, length, parent->Size())) {
        return nullptr;
    }
    return std::make_shared<SliceSource>(std::move(parent), start, length);
}

} // namespace detail
} // namespace plat::dos::image
