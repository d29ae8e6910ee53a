// The floor of the plain search on every processor: folders listed with getdents64 into a
// buffer of their own, the entry type from d_type (no stat where the file system gives it),
// one thread per processor taking folders from one shared stack, and every file whose name
// matches a pattern without regard to case printed, as bare_walk prints it (in another order).
// Dot entries are left out, as the system leaves out hidden ones; links are not followed.
//
//   bare_walk_mt ROOT PATTERN     the matching files, one path a line
//   bare_walk_mt --count ROOT     "files N" and "folders N": what the benchmarks divide by
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kListingBytes = size_t{64} * 1024; // one getdents64 call's buffer
constexpr size_t kOutputBytes =
    size_t{64} * 1024; // printed lines are written in pieces of this size

enum class Mode { kPrintMatches, kCount };

// The layout getdents64 fills in (the C library declares no such struct).
struct LinuxDirent64 {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Folders not yet listed, and how many threads are listing one (whose subfolders may come).
class FolderStack {
  public:
    explicit FolderStack(std::string root) { folders_.push_back(std::move(root)); }

    // The next folder, waiting while others may still add some; false once the walk is over.
    bool Take(std::string& folder) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !folders_.empty() || busy_ == 0; });
        if (folders_.empty()) {
            return false;
        }
        folder = std::move(folders_.back());
        folders_.pop_back();
        ++busy_;
        return true;
    }

    // The subfolders of a folder just listed, handed over at once; the folder is done.
    void Finish(std::vector<std::string>& subfolders) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (std::string& folder : subfolders) {
                folders_.push_back(std::move(folder));
            }
            --busy_;
        }
        subfolders.clear();
        ready_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::string> folders_;
    int busy_ = 0;
};

// Lines of one thread gathered and written whole, so that threads never mix their lines.
class Output {
  public:
    explicit Output(std::mutex& writing) : writing_(writing) { text_.reserve(kOutputBytes * 2); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { Flush(); }

    void Line(const std::string& folder, const char* name) {
        text_ += folder;
        text_ += '/';
        text_ += name;
        text_ += '\n';
        if (text_.size() >= kOutputBytes) {
            Flush();
        }
    }

  private:
    void Flush() {
        const std::lock_guard<std::mutex> lock(writing_);
        const char* data = text_.data();
        size_t left = text_.size();
        while (left > 0) {
            const ssize_t written = write(STDOUT_FILENO, data, left);
            if (written <= 0) {
                break;
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
        text_.clear();
    }

    std::mutex& writing_;
    std::string text_;
};

struct Counts {
    long files = 0;
    long folders = 0;
};

// The entry's type, asked of the file system only where the listing does not say it.
unsigned char EntryType(int folderFd, const LinuxDirent64& entry) {
    if (entry.type != DT_UNKNOWN) {
        return entry.type;
    }
    struct stat status {};
    if (fstatat(folderFd, entry.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    return S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
}

struct Walk {
    Mode mode;
    const char* pattern;
    size_t rootLength; // every other folder's path is longer

    FolderStack& stack;
    std::mutex& writing;
};

void ListFolder(const Walk& walk, const std::string& folder, char* buffer,
                std::vector<std::string>& subfolders, Output& output, Counts& counts) {
    // The root may be given as a link, as to bare_walk; links below it are not followed.
    const int noFollow = folder.size() == walk.rootLength ? 0 : O_NOFOLLOW;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    ++counts.folders;
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, kListingBytes);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto& entry = *reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += entry.length;
            if (entry.name[0] == '.') {
                continue;
            }
            const unsigned char type = EntryType(fd, entry);
            if (type == DT_DIR) {
                subfolders.push_back(folder + '/' + entry.name);
            } else if (type == DT_REG) {
                ++counts.files;
                if (walk.mode == Mode::kPrintMatches &&
                    fnmatch(walk.pattern, entry.name, FNM_CASEFOLD) == 0) {
                    output.Line(folder, entry.name);
                }
            }
        }
    }
    close(fd);
}

void RunWorker(const Walk& walk, Counts& counts) {
    std::vector<char> buffer(kListingBytes);
    std::vector<std::string> subfolders;
    Output output(walk.writing);
    std::string folder;
    while (walk.stack.Take(folder)) {
        ListFolder(walk, folder, buffer.data(), subfolders, output, counts);
        walk.stack.Finish(subfolders);
    }
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool counting = argc == 3 && std::strcmp(argv[1], "--count") == 0;
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: bare_walk_mt ROOT PATTERN\n       bare_walk_mt --count ROOT\n");
        return 2;
    }
    const char* root = counting ? argv[2] : argv[1];
    struct stat status {};
    if (stat(root, &status) != 0 || !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "bare_walk_mt: %s: not a folder\n", root);
        return 2;
    }
    FolderStack stack(root);
    std::mutex writing;
    const Walk walk{counting ? Mode::kCount : Mode::kPrintMatches, counting ? "" : argv[2],
                    std::strlen(root), stack, writing};
    const int threads = Processors();
    std::vector<Counts> counts(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    workers.reserve(counts.size());
    for (Counts& each : counts) {
        workers.emplace_back(RunWorker, std::cref(walk), std::ref(each));
    }
    Counts total;
    for (size_t i = 0; i < workers.size(); ++i) {
        workers[i].join();
        total.files += counts[i].files;
        total.folders += counts[i].folders;
    }
    if (counting) {
        std::printf("files %ld\nfolders %ld\n", total.files, total.folders);
    }
    return 0;
}
