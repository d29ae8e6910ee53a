// Writing a catalog file as the walk goes (the layout is in catalogfile.h): each folder's and
// file's record is taken in walk order and kept encoded, not as objects, in spill files beside
// the catalogs (on the disk, not in memory), and Finish writes the file section by section,
// the blocks compressed on a few threads, a few blocks at a time. What it writes is byte for
// byte what Encode makes of the same catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/catalogfile.h"

namespace plat::dos::catalog {

// The encoding both writers share (catalogfile.cpp).
namespace bytes {
constexpr std::size_t kBlockBytes = std::size_t{1} << 20; // raw bytes the writers put in a block
void PutVarint(std::string& out, std::uint64_t value);
void PutString(std::string& out, std::string_view text);
void PutIdentity(std::string& out, const Identity& id);
void PutRefusals(std::string& out, const std::vector<Refusal>& refusals);
// The header's bytes, from the magic to the build.
std::string HeaderOf(const Header& h);
// A block's zstd frame, with the checksum of its content.
std::string Frame(std::string_view raw);
// A file's record, as the records hold it, read back; false when it does not read.
bool ReadFileRecord(std::string_view raw, File& file);
// What the archive readers compared of a file, as the members section holds it.
struct FileMembers {
    ArchiveRead read = ArchiveRead::Other;
    std::vector<Member> members;
};
// The members section's raw blocks for the files in order.
std::vector<std::string> MemberBlocks(const std::vector<FileMembers>& files);
// The index's check: of the header's bytes, then the index's sizes, frame and indexAt.
std::uint64_t IndexCheck(std::string_view header, std::string_view index);
// How many of the bytes the header's fields take (the magic to the build), 0 when they do
// not read as a header.
std::size_t HeaderBytes(std::string_view bytes);
} // namespace bytes

// Bytes kept on the disk while a catalog is written: an unnamed file in `folder` (gone with
// the program however it ends), or memory when `folder` is empty or no file can be made there.
class Spill {
  public:
    explicit Spill(const std::string& folder);
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    ~Spill();
    void Append(std::string_view bytes);
    std::uint64_t Size() const { return size_; }
    // Reads `n` bytes at `offset` (below Size()) into `into` (replaced); false on a fault.
    bool Read(std::uint64_t offset, std::size_t n, std::string& into);
    // Writes what is buffered; false when a write failed, now or before.
    bool Flush();
    // The errno of the first write that failed (a full disk), else 0.
    int Error() const { return error_; }

  private:
    static constexpr std::size_t kBufferBytes = std::size_t{256} << 10;
    int fd_ = -1;
    std::string buffer_; // bytes not yet written, or all of them without a file
    std::uint64_t written_ = 0;
    std::uint64_t size_ = 0;
    int error_ = 0;
};

class Writer {
  public:
    // Where the spills go: a folder, or "" for memory.
    explicit Writer(const std::string& spillFolder);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    // The next folder in walk order: its record, its entries' names and its index line.
    void AddFolder(const Folder& folder);
    // The next file in walk order; its number, for ReplaceFile. Its members are kept (moved,
    // not copied) for the members section.
    std::size_t AddFile(File file);
    // File `n`'s record made again (more of it was read): the record written last serves.
    void ReplaceFile(std::size_t n, File file);
    // File `n`'s record as it was written; false on a fault.
    bool ReadBackFile(std::size_t n, File& file);
    void AddRefusal(const Refusal& refusal) { refusals_.push_back(refusal); }

    // Archive bytes of the files taken so far.
    std::uint64_t ArchiveBytes() const { return archiveBytes_; }
    // Where the file's bytes go, a piece at a time; false (with errno set) on a fault.
    using Sink = std::function<bool(std::string_view bytes)>;
    // Writes the whole file (`header`'s archive bytes are this writer's); false with the
    // reason.
    bool Finish(const Header& header, const Sink& sink, std::string& why);

  private:
    struct FolderLine {
        std::uint32_t pathEnd = 0; // in folderPaths_
        bool damaged = false;
        std::uint64_t entries = 0;
        std::uint64_t offset = 0; // in the folders' spill
        std::uint64_t size = 0;
    };
    struct FileLine {
        std::uint32_t pathEnd = 0; // in filePaths_
        std::uint64_t offset = 0;  // in the files' spill
        std::uint64_t size = 0;
        std::uint64_t archiveBytes = 0;
    };
    // A piece of a section's raw bytes: bytes of its own, or a range of a spill.
    struct Piece {
        std::string bytes;
        Spill* spill = nullptr;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    class Output;
    class Press;
    // A block framed while the walk went on: its frame in the press's spill.
    struct Framed {
        std::uint64_t offset = 0;
        std::uint64_t packed = 0;
        std::uint64_t raw = 0;
    };
    void AddName(std::string_view name);
    void FeedRecordBlocks(std::string_view raw);
    void EncodeFile(const File& file, FileLine& line);
    bool PutSection(Output& out, const std::vector<Piece>& pieces,
                    const std::vector<std::uint64_t>& blockSizes, std::size_t firstFramed,
                    const std::vector<Framed>& framed, std::string& blockIndex, std::string& why);
    bool PutRecords(Output& out, std::string& blockIndex, std::string& why);
    bool PutNames(Output& out, std::string& blockIndex, std::string& why);
    bool PutMembers(Output& out, std::string& blockIndex, std::string& why);
    bool PutIndex(Output& out, const std::string& header, const std::string& blockIndex,
                  std::string& why);

    std::unique_ptr<Spill> folders_;
    std::unique_ptr<Spill> files_;
    std::unique_ptr<Spill> names_;
    std::string folderPaths_;
    std::vector<FolderLine> folderLines_;
    std::string filePaths_;
    std::vector<FileLine> fileLines_;
    std::vector<Refusal> refusals_;
    std::vector<bytes::FileMembers> members_; // by file number: small, kept in memory
    std::vector<std::uint64_t> nameBlocks_;   // raw sizes of the names' closed blocks
    std::uint64_t nameBlockBytes_ = 0;        // of the open one
    std::uint64_t archiveBytes_ = 0;
    std::string scratch_;
    // Full blocks are framed on the press's thread while the walk goes on: the names' blocks
    // as they close, and the records' blocks from the second on, as far as the folders' records
    // go, laid out as if the count of folders took kGuessedCountBytes (when it does not, they
    // are framed again at the end).
    static constexpr std::uint64_t kGuessedCountBytes = 2; // 128 to 16383 folders
    std::unique_ptr<Press> press_;
    std::string nameBlock_;   // the open block of names
    std::string recordBlock_; // the records' block being filled
    std::uint64_t recordsRaw_ = kGuessedCountBytes;
};

} // namespace plat::dos::catalog
