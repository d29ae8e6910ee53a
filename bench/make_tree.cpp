// Builds the benchmark tree once: folders, plain files and real ZIP, ARC, ARJ and LZH
// archives made by zip, arc, arj and `jlha a0`. The same scale always gives the same tree.
//
//   make_tree SCALE DIR     (SCALE 1: about 200,000 files in about 4,000 folders)
//
// DIR/root is the tree; DIR/.complete is written last, so a cut-off run is redone.
// Plain files are empty and named in 8.3 form (lower case), apart from a few long names,
// whose extensions (.html, .jpeg, .json) no benchmark searches for, so that find's
// case-blind match and the DOS names give the same files. The tree holds no dot files and
// no links. Archive members come from a pool of upper-case 8.3 names (a tenth lower case).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kLayoutVersion = 1; // raise when the tree changes, so caches are rebuilt
constexpr double kFoldersPerScale = 4000;
constexpr double kFilesPerScale = 200000;
constexpr double kZipsPerScale = 2000;
constexpr double kEachOtherKindPerScale = 300;
constexpr int kMaxDepth = 6;
constexpr int kTopFolders = 24;
constexpr int kZipMembersLeast = 20;
constexpr int kZipMembersMost = 200;
constexpr int kSmallMembersLeast = 5;
constexpr int kSmallMembersMost = 40;
constexpr int kPoolFlat = 600;   // members without a folder (ARC, ARJ, LZH take only these)
constexpr int kPoolNested = 600; // members under SRC/, DOC/ or BIN/ (ZIP only)
constexpr int kMemberBytesMost = 400;
constexpr int kLongNamePercent = 4;
constexpr int kLowerMemberPercent = 10;
constexpr int kParallelJobs = 8;
constexpr std::uint64_t kSeed = 0x7157F1D2024ULL;
constexpr time_t kStamp = 700000000; // every staged member carries this modification time

// splitmix64: small, fast and the same everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    int between(int least, int most) { return least + below(most - least + 1); }

  private:
    std::uint64_t state_;
};

struct Weighted {
    const char* text;
    int weight;
};
// Extensions of plain files; .bak and .pas are rare on purpose (the benchmark searches).
constexpr std::array<Weighted, 16> kDiskExtensions{{{"txt", 14},
                                                    {"doc", 8},
                                                    {"dat", 10},
                                                    {"c", 9},
                                                    {"h", 9},
                                                    {"exe", 6},
                                                    {"com", 3},
                                                    {"bat", 3},
                                                    {"ini", 4},
                                                    {"log", 8},
                                                    {"bmp", 5},
                                                    {"wav", 4},
                                                    {"obj", 6},
                                                    {"lib", 3},
                                                    {"", 7},
                                                    {"bak", 1}}};
constexpr std::array<Weighted, 10> kMemberExtensions{{{"TXT", 20},
                                                      {"DOC", 10},
                                                      {"EXE", 12},
                                                      {"COM", 5},
                                                      {"C", 12},
                                                      {"H", 10},
                                                      {"PAS", 3},
                                                      {"DAT", 10},
                                                      {"BAT", 8},
                                                      {"", 10}}};
constexpr std::array<const char*, 3> kLongExtensions{"html", "jpeg", "json"};
constexpr std::array<const char*, 3> kMemberFolders{"SRC/", "DOC/", "BIN/"};
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kLetterCount = sizeof kLetters - 1;
constexpr int kAlphabetOnly = 26;

const char* Pick(Random& random, const Weighted* table, size_t size) {
    int total = 0;
    for (size_t i = 0; i < size; ++i) {
        total += table[i].weight;
    }
    int roll = random.below(total);
    for (size_t i = 0; i < size; ++i) {
        roll -= table[i].weight;
        if (roll < 0) {
            return table[i].text;
        }
    }
    return table[0].text;
}

std::string Stem(Random& random, int least, int most) {
    std::string stem(1, kLetters[random.below(kAlphabetOnly)]);
    const int length = random.between(least, most);
    while (static_cast<int>(stem.size()) < length) {
        stem += kLetters[random.below(kLetterCount)];
    }
    return stem;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// A plain file name, unique in its folder through the counter in its last characters.
std::string DiskName(Random& random, int serial) {
    if (random.below(100) < kLongNamePercent) {
        return "Notes on " + Stem(random, 3, 9) + " " + std::to_string(serial) + "." +
               kLongExtensions[random.below(static_cast<int>(kLongExtensions.size()))];
    }
    constexpr int kSerialDigits = 4;
    constexpr unsigned kSerialModulo = 10000;
    char serialText[kSerialDigits + 1];
    // Unsigned, so the compiler sees that four digits always fit (serials count up from 0).
    std::snprintf(serialText, sizeof serialText, "%04u",
                  static_cast<unsigned>(serial) % kSerialModulo);
    const std::string ext = Pick(random, kDiskExtensions.data(), kDiskExtensions.size());
    return Stem(random, 1, 4) + serialText + (ext.empty() ? "" : "." + ext);
}

void Touch(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

void WriteMember(const fs::path& path, Random& random) {
    std::string text;
    const int length = random.between(1, kMemberBytesMost);
    while (static_cast<int>(text.size()) < length) {
        text += Stem(random, 3, 8);
        text += random.below(8) == 0 ? '\n' : ' ';
    }
    std::ofstream(path, std::ios::binary) << text;
    const timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The member pool, staged once; every archive takes a few of these.
struct Pool {
    std::vector<std::string> flat;
    std::vector<std::string> all;
};

Pool StagePool(const fs::path& staging, Random& random) {
    Pool pool;
    fs::create_directories(staging);
    for (const char* folder : kMemberFolders) {
        fs::create_directories(staging / folder);
    }
    for (int i = 0; i < kPoolFlat + kPoolNested; ++i) {
        const std::string ext = Pick(random, kMemberExtensions.data(), kMemberExtensions.size());
        std::string name =
            Upper(Stem(random, 3, 4)) + std::to_string(i) + (ext.empty() ? "" : "." + ext);
        if (random.below(100) < kLowerMemberPercent) {
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        if (i >= kPoolFlat) {
            name = kMemberFolders[random.below(static_cast<int>(kMemberFolders.size()))] + name;
        } else {
            pool.flat.push_back(name);
        }
        pool.all.push_back(name);
        WriteMember(staging / name, random);
    }
    return pool;
}

std::vector<std::string> Choose(Random& random, const std::vector<std::string>& from, int count) {
    std::vector<std::string> chosen;
    std::vector<bool> taken(from.size(), false);
    while (static_cast<int>(chosen.size()) < count) {
        const int index = random.below(static_cast<int>(from.size()));
        if (!taken[index]) {
            taken[index] = true;
            chosen.push_back(from[index]);
        }
    }
    return chosen;
}

// Runs archiver jobs, a few at a time, with their output thrown away.
class Jobs {
  public:
    explicit Jobs(fs::path staging) : staging_(std::move(staging)) {}
    // The archiver writes to a short path beside the staging folder (arc refuses long ones);
    // the archive is moved into the tree once it is made.
    void run(std::vector<std::string> argv, size_t archiveArg, const fs::path& destination) {
        const std::string made =
            "../made/" + std::to_string(serial_++) + destination.extension().string();
        argv[archiveArg] = made;
        while (running_ >= kParallelJobs) {
            reap();
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, staging_.c_str());
        pid_t pid = 0;
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            std::fprintf(stderr, "make_tree: cannot run %s\n", args[0]);
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        jobs_[pid] = {argv[0], staging_ / made, destination};
        ++running_;
    }
    void wait() {
        while (running_ > 0) {
            reap();
        }
    }

  private:
    void reap() {
        int status = 0;
        const pid_t pid = ::wait(&status);
        if (pid > 0) {
            --running_;
            const Job& job = jobs_[pid];
            if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
                std::fprintf(stderr, "make_tree: %s failed on %s (status %d)\n", job.tool.c_str(),
                             job.destination.c_str(), status);
                std::exit(1);
            }
            fs::rename(job.made, job.destination);
        }
    }
    fs::path staging_;
    int running_ = 0;
    struct Job {
        std::string tool;
        fs::path made;
        fs::path destination;
    };
    std::map<pid_t, Job> jobs_;
    int serial_ = 0;
};

struct Kind {
    const char* extension;
    int membersLeast, membersMost;
    bool nested;   // may take members with a folder
    bool parallel; // several at once (arj keeps a work file of a fixed name in its folder)
};

// The archiver's command line; the archive goes where the word "ARCHIVE" stands.
std::vector<std::string> ArchiverCommand(const std::string& ext,
                                         const std::vector<std::string>& members) {
    std::vector<std::string> argv;
    if (ext == "zip") {
        argv = {"zip", "-q", "-X", "ARCHIVE"};
    } else if (ext == "arc") {
        argv = {"arc", "a", "ARCHIVE"};
    } else if (ext == "arj") {
        argv = {"arj", "a", "-y", "-i", "ARCHIVE"};
    } else {
        argv = {"jlha", "a0q", "ARCHIVE"};
    }
    argv.insert(argv.end(), members.begin(), members.end());
    return argv;
}

size_t ArchiveArgument(const std::vector<std::string>& argv) {
    size_t index = 0;
    while (argv[index] != "ARCHIVE") {
        ++index;
    }
    return index;
}

int Scaled(double perScale, double scale) {
    const int count = static_cast<int>(std::lround(perScale * scale));
    return count < 1 ? 1 : count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tree SCALE DIR\n");
        return 2;
    }
    const double scale = std::atof(argv[1]);
    if (!(scale > 0)) {
        std::fprintf(stderr, "make_tree: SCALE must be a positive number\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[2]);
    const fs::path complete = out / ".complete";
    const std::string stamp =
        "layout " + std::to_string(kLayoutVersion) + " scale " + argv[1] + "\n";
    {
        std::ifstream in(complete);
        std::string line;
        if (in && std::getline(in, line) && line + "\n" == stamp) {
            return 0; // built before
        }
    }
    fs::remove_all(out);
    const fs::path root = out / "root";
    const fs::path staging = out / "staging";
    fs::create_directories(root);
    Random random(kSeed);

    // Folders: a few at the top, each later one under an earlier one not too deep.
    std::vector<fs::path> folders{root};
    std::vector<int> depth{0};
    const int folderCount = Scaled(kFoldersPerScale, scale);
    for (int i = 1; i < folderCount; ++i) {
        int parent = i <= kTopFolders ? 0 : 1 + random.below(i - 1);
        while (depth[parent] >= kMaxDepth) {
            parent = 1 + random.below(i - 1);
        }
        const fs::path folder = folders[parent] / (Stem(random, 2, 5) + std::to_string(i));
        fs::create_directory(folder);
        folders.push_back(folder);
        depth.push_back(depth[parent] + 1);
    }

    const int zips = Scaled(kZipsPerScale, scale);
    const int others = Scaled(kEachOtherKindPerScale, scale);
    const int files = Scaled(kFilesPerScale, scale) - zips - 3 * others;
    for (int i = 0; i < files; ++i) {
        Touch(folders[random.below(folderCount)] / DiskName(random, i));
    }

    const Pool pool = StagePool(staging, random);
    fs::create_directories(out / "made");
    Jobs jobs(staging);
    const std::array<Kind, 4> kinds{{{"zip", kZipMembersLeast, kZipMembersMost, true, true},
                                     {"arc", kSmallMembersLeast, kSmallMembersMost, false, true},
                                     {"arj", kSmallMembersLeast, kSmallMembersMost, false, false},
                                     {"lzh", kSmallMembersLeast, kSmallMembersMost, false, true}}};
    int serial = 0;
    for (const Kind& kind : kinds) {
        const int count = std::string(kind.extension) == "zip" ? zips : others;
        for (int i = 0; i < count; ++i, ++serial) {
            const std::string name =
                Stem(random, 2, 3) + std::to_string(serial) + "." + kind.extension;
            const fs::path archive = folders[random.below(folderCount)] / name;
            const int members = random.between(kind.membersLeast, kind.membersMost);
            const std::vector<std::string> command = ArchiverCommand(
                kind.extension, Choose(random, kind.nested ? pool.all : pool.flat, members));
            jobs.run(command, ArchiveArgument(command), archive);
            if (!kind.parallel) {
                jobs.wait();
            }
        }
    }
    jobs.wait();
    fs::remove_all(staging);
    fs::remove_all(out / "made");
    std::ofstream(complete) << stamp;
    std::printf(
        "make_tree: %d folders, %d plain files, %d ZIP and %d each of ARC, ARJ, LZH in %s\n",
        folderCount, files, zips, others, root.c_str());
    return 0;
}
