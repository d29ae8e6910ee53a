// The catalog file written as the walk goes: the records, the names and the index lines kept
// encoded in spills, and the file made section by section at the end (catalogwriter.h).
#include "platform/dos/catalogwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/fdio.h"

namespace plat::dos::catalog {
namespace {

// Blocks compressed at once: each holds its raw bytes, its frame and a compressor, so a few
// keep the memory small while the threads stay busy.
constexpr std::size_t kBlocksAtOnce = 4;

template <typename T> void PutFixed(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

std::size_t VarintBytes(std::uint64_t value) {
    std::string bytes;
    bytes::PutVarint(bytes, value);
    return bytes.size();
}

// An unnamed file in `folder`: O_TMPFILE where the file system has it, else a named one
// unlinked at once; -1 when neither can be made.
int UnnamedFileIn(const std::string& folder) {
    if (folder.empty()) {
        return -1;
    }
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    std::string name = folder + "/.spill-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        unlink(name.c_str());
    }
    return fd;
}

// The blocks' frames, made side by side on this thread and others (fewer when the host gives
// none).
std::vector<std::string> FramesOf(const std::vector<std::string>& raws) {
    std::vector<std::string> frames(raws.size());
    std::vector<std::thread> threads;
    std::size_t b = 1;
    for (; b < raws.size(); ++b) {
        try {
            threads.emplace_back([&raws, &frames, b] { frames[b] = bytes::Frame(raws[b]); });
        } catch (const std::system_error&) {
            break; // this thread frames the rest
        }
    }
    for (std::size_t rest = b; rest < raws.size(); ++rest) {
        frames[rest] = bytes::Frame(raws[rest]);
    }
    if (!raws.empty()) {
        frames[0] = bytes::Frame(raws[0]);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    return frames;
}

} // namespace

// ---- Spill ---------------------------------------------------------------------------------

Spill::Spill(const std::string& folder) : fd_(UnnamedFileIn(folder)) {}

Spill::~Spill() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void Spill::Append(std::string_view bytes) {
    size_ += bytes.size();
    if (fd_ < 0) {
        buffer_.append(bytes);
        return;
    }
    if (buffer_.size() + bytes.size() < kBufferBytes) {
        buffer_.append(bytes);
        return;
    }
    Flush();
    if (bytes.size() >= kBufferBytes) {
        if (error_ == 0 && !detail::WriteAll(fd_, bytes)) {
            error_ = errno;
        }
        written_ += bytes.size();
        return;
    }
    buffer_.assign(bytes);
}

bool Spill::Flush() {
    if (fd_ < 0 || buffer_.empty()) {
        return error_ == 0;
    }
    if (error_ == 0 && !detail::WriteAll(fd_, buffer_)) {
        error_ = errno;
    }
    written_ += buffer_.size();
    buffer_.clear();
    return error_ == 0;
}

bool Spill::Read(std::uint64_t offset, std::size_t n, std::string& into) {
    if (offset > size_ || n > size_ - offset) {
        return false;
    }
    if (fd_ < 0) {
        into.assign(buffer_, static_cast<std::size_t>(offset), n);
        return true;
    }
    if (offset + n > written_ && !Flush()) {
        return false;
    }
    return detail::ReadExactlyAt(fd_, offset, n, into);
}

// ---- Writer --------------------------------------------------------------------------------

// The file's bytes on their way to the sink, with the check over them and their count.
class Writer::Output {
  public:
    explicit Output(const Sink& sink) : sink_(sink) {}
    bool Put(std::string_view bytes) {
        checker_.Add(bytes);
        at_ += bytes.size();
        return sink_(bytes);
    }
    // The check over every byte put, which ends the file.
    bool Seal() {
        std::string check;
        PutFixed(check, checker_.Done());
        return sink_(check);
    }
    std::uint64_t At() const { return at_; }

  private:
    const Sink& sink_;
    Checker checker_;
    std::uint64_t at_ = 0;
};

// The thread that frames full blocks while the walk goes on, in the order they come; their
// frames go to a spill of its own.
class Writer::Press {
  public:
    enum class Section : std::uint8_t { Records, Names };

    explicit Press(const std::string& spillFolder) : spill_(spillFolder) {
        thread_ = std::thread([this] { Work(); }); // NOTE: throws when the host gives none
    }
    Press(const Press&) = delete;
    Press& operator=(const Press&) = delete;
    ~Press() { Drain(); }

    void Add(Section section, std::string raw) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return jobs_.size() < kMostWaiting; });
        jobs_.push_back({section, std::move(raw)});
        lock.unlock();
        ready_.notify_one();
    }
    // Waits until every block given is framed.
    void Drain() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // After Drain: the frames of a section, in order, and where they are.
    const std::vector<Framed>& Frames(Section section) const {
        return section == Section::Records ? records_ : names_;
    }
    Spill& Frames() { return spill_; }

  private:
    static constexpr std::size_t kMostWaiting = 2; // raw blocks held for the press
    struct Job {
        Section section;
        std::string raw;
    };

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            room_.notify_one();
            const std::string frame = bytes::Frame(job.raw);
            std::vector<Framed>& framed = job.section == Section::Records ? records_ : names_;
            framed.push_back({spill_.Size(), frame.size(), job.raw.size()});
            spill_.Append(frame);
            lock.lock();
        }
    }

    Spill spill_;
    std::vector<Framed> records_;
    std::vector<Framed> names_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

Writer::Writer(const std::string& spillFolder)
    : folders_(std::make_unique<Spill>(spillFolder)), files_(std::make_unique<Spill>(spillFolder)),
      names_(std::make_unique<Spill>(spillFolder)) {
    try {
        press_ = std::make_unique<Press>(spillFolder);
    } catch (const std::system_error&) {
        press_.reset(); // every block is framed at the end
    }
}

Writer::~Writer() = default;

// The records' bytes as they would lie in their blocks, the count of folders taking
// kGuessedCountBytes: each block from the second on goes to the press when it is full.
void Writer::FeedRecordBlocks(std::string_view raw) {
    if (!press_) {
        return;
    }
    if (recordsRaw_ < bytes::kBlockBytes) {
        const std::size_t inFirst = static_cast<std::size_t>(
            std::min<std::uint64_t>(raw.size(), bytes::kBlockBytes - recordsRaw_));
        raw.remove_prefix(inFirst);
        recordsRaw_ += inFirst;
    }
    while (!raw.empty()) {
        const std::size_t n = std::min(raw.size(), bytes::kBlockBytes - recordBlock_.size());
        recordBlock_.append(raw.substr(0, n));
        raw.remove_prefix(n);
        recordsRaw_ += n;
        if (recordBlock_.size() == bytes::kBlockBytes) {
            press_->Add(Press::Section::Records, std::move(recordBlock_));
            recordBlock_.clear();
        }
    }
}

void Writer::AddFolder(const Folder& folder) {
    std::string& raw = scratch_;
    raw.clear();
    bytes::PutString(raw, folder.path);
    PutFixed(raw, static_cast<std::uint8_t>(folder.damaged ? 1 : 0));
    bytes::PutIdentity(raw, folder.identity);
    bytes::PutVarint(raw, folder.entries.size());
    for (const Entry& e : folder.entries) {
        bytes::PutString(raw, e.dos);
        bytes::PutString(raw, e.host == e.dos ? std::string_view() : std::string_view(e.host));
        PutFixed(raw, e.attrib);
        PutFixed(raw, e.date);
        PutFixed(raw, e.time);
        bytes::PutVarint(raw, e.size);
    }
    folderPaths_ += folder.path;
    folderLines_.push_back({static_cast<std::uint32_t>(folderPaths_.size()), folder.damaged,
                            folder.entries.size(), folders_->Size(), raw.size()});
    folders_->Append(raw);
    FeedRecordBlocks(raw);
    raw.clear();
    for (const Entry& e : folder.entries) {
        AddName((e.attrib & _A_SUBDIR) != 0 ? std::string_view() : std::string_view(e.dos));
    }
    names_->Append(raw);
}

// NOTE: a block of names ends before a name that would take it past the block's size, so
// that each block reads alone (the names are in scratch_ until the folder's are all there).
void Writer::AddName(std::string_view name) {
    if (nameBlockBytes_ + name.size() + 1 > bytes::kBlockBytes) {
        nameBlocks_.push_back(nameBlockBytes_);
        nameBlockBytes_ = 0;
        if (press_) {
            press_->Add(Press::Section::Names, std::move(nameBlock_));
            nameBlock_.clear();
        }
    }
    const std::size_t before = scratch_.size();
    bytes::PutString(scratch_, name);
    nameBlockBytes_ += scratch_.size() - before;
    if (press_) {
        nameBlock_.append(scratch_, before, std::string::npos);
    }
}

void Writer::EncodeFile(const File& file, FileLine& line) {
    std::string& head = scratch_;
    head.clear();
    bytes::PutString(head, file.path);
    bytes::PutIdentity(head, file.identity);
    bytes::PutVarint(head, file.ranges.size());
    line.offset = files_->Size();
    line.archiveBytes = 0;
    for (const Range& r : file.ranges) {
        bytes::PutVarint(head, r.offset);
        bytes::PutVarint(head, r.bytes.size());
        files_->Append(head);
        head.clear();
        files_->Append(r.bytes); // straight from the recorded range
        line.archiveBytes += r.bytes.size();
    }
    files_->Append(head);
    line.size = files_->Size() - line.offset;
    archiveBytes_ += line.archiveBytes;
}

std::size_t Writer::AddFile(File file) {
    filePaths_ += file.path;
    FileLine& line = fileLines_.emplace_back();
    line.pathEnd = static_cast<std::uint32_t>(filePaths_.size());
    EncodeFile(file, line);
    members_.push_back({file.read, std::move(file.members)});
    return fileLines_.size() - 1;
}

void Writer::ReplaceFile(std::size_t n, File file) {
    if (n >= fileLines_.size()) {
        return;
    }
    archiveBytes_ -= fileLines_[n].archiveBytes;
    EncodeFile(file, fileLines_[n]);
    members_[n] = {file.read, std::move(file.members)};
}

bool Writer::ReadBackFile(std::size_t n, File& file) {
    std::string raw;
    return n < fileLines_.size() &&
           files_->Read(fileLines_[n].offset, static_cast<std::size_t>(fileLines_[n].size), raw) &&
           bytes::ReadFileRecord(raw, file);
}

// One section: its count of blocks and the blocks, each of the raw sizes given, their raw
// bytes taken from the pieces in turn; each block's packed and raw size added to the index.
// Blocks from `firstFramed` on, as many as `framed` holds, were framed by the press: their
// frames are copied, their raw bytes passed over.
bool Writer::PutSection(Output& out, const std::vector<Piece>& pieces,
                        const std::vector<std::uint64_t>& blockSizes, std::size_t firstFramed,
                        const std::vector<Framed>& framed, std::string& blockIndex,
                        std::string& why) {
    std::string count;
    PutFixed<std::uint32_t>(count, static_cast<std::uint32_t>(blockSizes.size()));
    bytes::PutVarint(blockIndex, blockSizes.size());
    if (!out.Put(count)) {
        why = std::strerror(errno);
        return false;
    }
    std::size_t piece = 0;
    std::uint64_t intoPiece = 0;
    std::string part;
    // The next `n` raw bytes of the pieces, appended to `raw` (or passed over without it).
    const auto take = [&](std::uint64_t n, std::string* raw) {
        while (n > 0 && piece < pieces.size()) {
            const Piece& p = pieces[piece];
            const std::uint64_t size = p.spill != nullptr ? p.size : p.bytes.size();
            const std::uint64_t here = std::min(n, size - intoPiece);
            if (raw == nullptr) {
                // passed over
            } else if (p.spill == nullptr) {
                raw->append(p.bytes, static_cast<std::size_t>(intoPiece),
                            static_cast<std::size_t>(here));
            } else if (p.spill->Read(p.offset + intoPiece, static_cast<std::size_t>(here), part)) {
                *raw += part;
            } else {
                return false;
            }
            n -= here;
            intoPiece += here;
            if (intoPiece == size) {
                ++piece;
                intoPiece = 0;
            }
        }
        return n == 0;
    };
    const auto put = [&](std::string_view frame, std::uint64_t raw) {
        std::string head;
        PutFixed<std::uint32_t>(head, static_cast<std::uint32_t>(frame.size()));
        PutFixed<std::uint32_t>(head, static_cast<std::uint32_t>(raw));
        bytes::PutVarint(blockIndex, frame.size());
        bytes::PutVarint(blockIndex, raw);
        if (!out.Put(head) || !out.Put(frame)) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    };
    std::vector<std::string> raws;
    // The blocks gathered framed side by side, and written.
    const auto putGathered = [&] {
        const std::vector<std::string> frames = FramesOf(raws);
        for (std::size_t b = 0; b < raws.size(); ++b) {
            if (!put(frames[b], raws[b].size())) {
                return false;
            }
        }
        raws.clear();
        return true;
    };
    std::string frame;
    for (std::size_t b = 0; b < blockSizes.size(); ++b) {
        if (b >= firstFramed && b - firstFramed < framed.size()) {
            const Framed& f = framed[b - firstFramed];
            if (!putGathered() || !take(blockSizes[b], nullptr) || f.raw != blockSizes[b] ||
                !press_->Frames().Read(f.offset, static_cast<std::size_t>(f.packed), frame)) {
                why = why.empty() ? "its framed blocks cannot be read back" : why;
                return false;
            }
            if (!put(frame, f.raw)) {
                return false;
            }
            continue;
        }
        std::string& raw = raws.emplace_back();
        raw.reserve(static_cast<std::size_t>(blockSizes[b]));
        if (!take(blockSizes[b], &raw)) {
            why = "its spilled records cannot be read back";
            return false;
        }
        if (raws.size() == kBlocksAtOnce && !putGathered()) {
            return false;
        }
    }
    return putGathered();
}

// The records: the folders' count and records, the files' count and records, the refusals;
// in blocks of kBlockBytes raw bytes, the last one shorter.
bool Writer::PutRecords(Output& out, std::string& blockIndex, std::string& why) {
    std::vector<Piece> pieces;
    Piece& folderCount = pieces.emplace_back();
    bytes::PutVarint(folderCount.bytes, folderLines_.size());
    pieces.push_back({{}, folders_.get(), 0, folders_->Size()});
    Piece& fileCount = pieces.emplace_back();
    bytes::PutVarint(fileCount.bytes, fileLines_.size());
    for (const FileLine& line : fileLines_) {
        Piece& last = pieces.back();
        if (last.spill == files_.get() && last.offset + last.size == line.offset) {
            last.size += line.size; // the usual case: records one after the other
        } else {
            pieces.push_back({{}, files_.get(), line.offset, line.size});
        }
    }
    Piece& refusals = pieces.emplace_back();
    bytes::PutRefusals(refusals.bytes, refusals_);
    std::uint64_t raw = 0;
    for (const Piece& p : pieces) {
        raw += p.spill != nullptr ? p.size : p.bytes.size();
    }
    std::vector<std::uint64_t> blockSizes;
    for (std::uint64_t at = 0; at < raw; at += bytes::kBlockBytes) {
        blockSizes.push_back(std::min<std::uint64_t>(bytes::kBlockBytes, raw - at));
    }
    // The press's blocks serve when the count of folders takes the bytes they were laid out for.
    static const std::vector<Framed> kNone;
    const bool asGuessed = press_ && VarintBytes(folderLines_.size()) == kGuessedCountBytes;
    return PutSection(out, pieces, blockSizes, 1,
                      asGuessed ? press_->Frames(Press::Section::Records) : kNone, blockIndex, why);
}

bool Writer::PutNames(Output& out, std::string& blockIndex, std::string& why) {
    std::vector<std::uint64_t> blockSizes = nameBlocks_;
    if (nameBlockBytes_ > 0) {
        blockSizes.push_back(nameBlockBytes_);
    }
    const std::vector<Piece> pieces{{{}, names_.get(), 0, names_->Size()}};
    static const std::vector<Framed> kNone;
    return PutSection(out, pieces, blockSizes, 0,
                      press_ ? press_->Frames(Press::Section::Names) : kNone, blockIndex, why);
}

// The members: what the readers compared of each file, in blocks that split no file's head
// and no member.
bool Writer::PutMembers(Output& out, std::string& blockIndex, std::string& why) {
    std::vector<Piece> pieces;
    std::vector<std::uint64_t> blockSizes;
    for (std::string& block : bytes::MemberBlocks(members_)) {
        blockSizes.push_back(block.size());
        pieces.push_back({std::move(block), nullptr, 0, 0});
    }
    static const std::vector<Framed> kNone;
    return PutSection(out, pieces, blockSizes, 0, kNone, blockIndex, why);
}

// The index: where each folder's and file's record lies in the records' raw bytes, the
// refusals, the blocks' sizes; then where it began.
bool Writer::PutIndex(Output& out, const std::string& header, const std::string& blockIndex,
                      std::string& why) {
    std::string index;
    const std::uint64_t foldersAt = VarintBytes(folderLines_.size());
    bytes::PutVarint(index, folderLines_.size());
    std::uint32_t pathAt = 0;
    for (const FolderLine& line : folderLines_) {
        bytes::PutString(index,
                         std::string_view(folderPaths_).substr(pathAt, line.pathEnd - pathAt));
        pathAt = line.pathEnd;
        PutFixed(index, static_cast<std::uint8_t>(line.damaged ? 1 : 0));
        bytes::PutVarint(index, line.entries);
        bytes::PutVarint(index, foldersAt + line.offset);
        bytes::PutVarint(index, line.size);
    }
    std::uint64_t fileAt = foldersAt + folders_->Size() + VarintBytes(fileLines_.size());
    bytes::PutVarint(index, fileLines_.size());
    pathAt = 0;
    for (const FileLine& line : fileLines_) {
        bytes::PutString(index, std::string_view(filePaths_).substr(pathAt, line.pathEnd - pathAt));
        pathAt = line.pathEnd;
        bytes::PutVarint(index, fileAt);
        bytes::PutVarint(index, line.size);
        fileAt += line.size;
    }
    bytes::PutRefusals(index, refusals_);
    index += blockIndex;
    const std::uint64_t indexAt = out.At();
    const std::string frame = bytes::Frame(index);
    std::string tail;
    PutFixed<std::uint32_t>(tail, static_cast<std::uint32_t>(frame.size()));
    PutFixed<std::uint32_t>(tail, static_cast<std::uint32_t>(index.size()));
    std::string at;
    PutFixed(at, indexAt);
    std::string indexCheck;
    PutFixed(indexCheck, bytes::IndexCheck(header, tail + frame + at));
    if (!out.Put(tail) || !out.Put(frame) || !out.Put(at) || !out.Put(indexCheck) || !out.Seal()) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool Writer::Finish(const Header& header, const Sink& sink, std::string& why) {
    if (press_) {
        press_->Drain();
    }
    for (Spill* spill :
         {folders_.get(), files_.get(), names_.get(), press_ ? &press_->Frames() : names_.get()}) {
        if (!spill->Flush()) {
            why = std::strerror(spill->Error());
            return false;
        }
    }
    Header h = header;
    h.archiveBytes = archiveBytes_;
    Output out(sink);
    std::string blockIndex;
    const std::string headerBytes = bytes::HeaderOf(h);
    if (!out.Put(headerBytes)) {
        why = std::strerror(errno);
        return false;
    }
    return PutRecords(out, blockIndex, why) && PutNames(out, blockIndex, why) &&
           PutMembers(out, blockIndex, why) && PutIndex(out, headerBytes, blockIndex, why);
}

} // namespace plat::dos::catalog
