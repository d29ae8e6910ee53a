// The engine benchmark's tree.
#include "engine_tree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "tests/support/handbuilt.h"

namespace enginetree {
namespace {

namespace fs = std::filesystem;

constexpr int kLayoutVersion = 3; // raise when the tree changes, so caches are rebuilt
constexpr int kTopFolders = 16;
// Folder levels hold 16, 64 and 256 folders, 336 in all, and so 336 × 60 = 20,160 plain files.
constexpr int kSubfolders = 4; // below each folder of the first two levels
constexpr int kPlainPerFolder = 60;
constexpr int kOtherKindsEvery = 8; // one ARC, ARJ, LZH, ZOO, DWC and PAK per this many folders
constexpr int kZipMembersLeast = 20;
constexpr int kZipMembersMost = 80;
constexpr int kSmallMembersLeast = 10;
constexpr int kSmallMembersMost = 30;
// Must stay at or above kZipMembersMost, because pick() takes a run of that many neighbouring
// names from the pool.
constexpr int kPoolFlat = 300;
constexpr int kBigZipMembers = 5000;
constexpr int kSeed = 4;
const char* const kPlainExtensions[] = {"txt", "doc", "c", "h", "exe", "dat", "htm"};
constexpr char kRareExtension[] = "bak"; // what the names-only benchmark looks for
constexpr int kRareOneIn = 100;
const char* const kMemberExtensions[] = {"PAS", "C", "H", "TXT", "DOC", "EXE", "OBJ"};
const char* const kNestedFolders[] = {"SRC", "DOC", "BIN"};

// The values index archives and members in Tree, so the order must match kKinds; archive() also
// relies on the first four being the kinds made by a command.
enum Kind { kZip, kArc, kArj, kLzh, kZoo, kDwc, kPak };

// Goes through the shell: the && stops the archiver from running in the wrong folder when cd
// fails. The archiver's own output is dropped, so a failure shows only the command.
bool Run(const fs::path& folder, const std::string& command) {
    const std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) { // NOLINT(concurrency-mt-unsafe)
        std::fprintf(stderr, "bench_engine: failed: %s\n", command.c_str());
        return false;
    }
    return true;
}

// Makes missing parent folders first, which is how SRC, DOC and BIN come to exist in the staging
// folder.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Fills a Tree while writing it to disk. All sizes and choices come from one generator with a
// fixed seed, so adding, removing or reordering a draw changes everything made after it; raise
// kLayoutVersion then.
class Builder {
  public:
    Builder(fs::path base) : base_(std::move(base)), random_(kSeed) {}

    bool build(Tree& tree) {
        // Clears what an interrupted build left behind, so old files cannot mix with the new tree
        // and its counts.
        fs::remove_all(base_);
        staging_ = base_ / "staging";
        tree.root = (base_ / "root").string();
        fs::create_directories(tree.root);
        makePool();
        // Passed by reference through the recursion, so folders are numbered 0 to 335 depth first
        // across all the top folders.
        int folderNumber = 0;
        for (int top = 0; top < kTopFolders; ++top) {
            if (!folder(tree, fs::path(tree.root) / name("t", top), 1, folderNumber)) {
                return false;
            }
        }
        return bigZip(tree);
    }

  private:
    static std::string name(const char* stem, int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%04d", stem, n);
        return text;
    }
    int between(int least, int most) {
        return std::uniform_int_distribution<int>(least, most)(random_);
    }

    // Member files in the staging folder: flat names, and names below SRC, DOC and BIN.
    void makePool() {
        for (int n = 0; n < kPoolFlat; ++n) {
            const char* extension = kMemberExtensions[n % std::size(kMemberExtensions)];
            char member[32];
            std::snprintf(member, sizeof member, "M%05d.%s", n, extension);
            flat_.push_back(member);
            const std::string nested =
                std::string(kNestedFolders[n % std::size(kNestedFolders)]) + "/" + member;
            nested_.push_back(nested);
            // One letter repeated 20 to 400 times, the letter cycling with n: member 27 is all
            // 'b'.
            const std::string body(static_cast<size_t>(between(20, 400)), 'a' + n % 26);
            Write(staging_ / member, body);
            Write(staging_ / nested, body);
        }
    }

    std::vector<std::string> pick(const std::vector<std::string>& pool, int count) {
        std::vector<std::string> chosen;
        // The chosen names are a consecutive run, so none repeats. With 300 names and a count of
        // 80, start is at most 220 and the last index 299.
        const auto start = static_cast<size_t>(between(0, static_cast<int>(pool.size()) - count));
        for (size_t n = 0; n < static_cast<size_t>(count); ++n) {
            chosen.push_back(pool[start + n]);
        }
        return chosen;
    }

    static std::string joined(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) {
            // Each name brings its own leading space, so the result can follow the archive name
            // directly.
            text += " '" + n + "'";
        }
        return text;
    }

    // An archive by a real archiver, written in the staging folder and moved into place.
    bool archive(Tree& tree, Kind kind, const fs::path& folder, int number) {
        // Indexed by kind, so only kZip, kArc, kArj and kLzh may be passed; the other kinds go to
        // handBuilt().
        static const char* const kCommands[] = {"zip -q -X", "arc a", "arj a -y", "jlha a0"};
        static const char* const kExtensions[] = {"zip", "arc", "arj", "lzh"};
        const bool isZip = kind == kZip;
        const int count = isZip ? between(kZipMembersLeast, kZipMembersMost)
                                : between(kSmallMembersLeast, kSmallMembersMost);
        const std::vector<std::string> members = pick(isZip ? nested_ : flat_, count);
        const std::string made = std::string("x.") + kExtensions[kind];
        // An archiver such as zip adds to an archive that already exists, which would make the
        // member count wrong.
        fs::remove(staging_ / made);
        if (!Run(staging_, std::string(kCommands[kind]) + " " + made + joined(members))) {
            return false;
        }
        // Staging and root share the same base, so this is a plain rename. Folder 8's ZIP becomes
        // a0008.zip.
        fs::rename(staging_ / made, folder / (name("a", number) + "." + kExtensions[kind]));
        ++tree.archives[kind];
        tree.members[kind] += count;
        return true;
    }

    // Builds the archive in memory without an archiver. Only the names come from the pool; the
    // bodies are fresh runs of 'z'.
    void handBuilt(Tree& tree, Kind kind, const fs::path& folder, int number) {
        std::vector<handbuilt::Member> members;
        for (const std::string& n : pick(flat_, between(kSmallMembersLeast, kSmallMembersMost))) {
            members.push_back({n, std::string(static_cast<size_t>(between(20, 400)), 'z')});
        }
        const std::string bytes = kind == kZoo   ? handbuilt::ZooArchive(members)
                                  : kind == kDwc ? handbuilt::DwcArchive(members)
                                                 : handbuilt::PakArchive(members);
        // The blanks stand for the four archiver kinds, so kind can index the table directly.
        static const char* const kExtensions[] = {"", "", "", "", "zoo", "dwc", "pak"};
        Write(folder / (name("h", number) + "." + kExtensions[kind]), bytes);
        ++tree.archives[kind];
        tree.members[kind] += static_cast<long>(members.size());
    }

    // Makes one folder with its files and archives, then its subfolders. The first archiver
    // failure returns false through every level and ends the build.
    bool folder(Tree& tree, const fs::path& path, int level, int& folderNumber) {
        fs::create_directories(path);
        const int number = folderNumber++;
        ++tree.folders;
        for (int n = 0; n < kPlainPerFolder; ++n) {
            const int last = static_cast<int>(std::size(kPlainExtensions)) - 1;
            const char* extension =
                between(1, kRareOneIn) == 1 ? kRareExtension : kPlainExtensions[between(0, last)];
            Write(path / (name("f", n) + "." + extension), "");
            ++tree.plainFiles;
        }
        if (!archive(tree, kZip, path, number)) {
            return false;
        }
        // True for folders 0, 8, 16 up to 328, which gives 42 archives of each of the six other
        // kinds.
        if (number % kOtherKindsEvery == 0) {
            for (const Kind kind : {kArc, kArj, kLzh}) {
                if (!archive(tree, kind, path, number)) {
                    return false;
                }
            }
            for (const Kind kind : {kZoo, kDwc, kPak}) {
                handBuilt(tree, kind, path, number);
            }
        }
        if (level < 3) {
            for (int sub = 0; sub < kSubfolders; ++sub) {
                if (!folder(tree, path / name("s", sub), level + 1, folderNumber)) {
                    return false;
                }
            }
        }
        return true;
    }

    bool bigZip(Tree& tree) {
        const fs::path many = base_ / "many";
        for (int n = 0; n < kBigZipMembers; ++n) {
            Write(many / (name("b", n) + ".txt"), "x");
        }
        const fs::path single = base_ / "single";
        fs::create_directories(single);
        if (!Run(many, "zip -q -X -0 '" + (single / "big.zip").string() + "' ./*.txt")) {
            return false;
        }
        fs::remove_all(many);
        fs::remove_all(staging_);
        tree.bigZip = (single / "big.zip").string();
        tree.bigZipMembers = kBigZipMembers;
        return true;
    }

    fs::path base_;
    fs::path staging_;
    std::mt19937 random_;
    std::vector<std::string> flat_;
    std::vector<std::string> nested_;
};

// Each path has its own line, so it may contain spaces; Load() must read the numbers in this same
// order.
void Save(const Tree& tree, const fs::path& file) {
    std::ofstream out(file);
    out << tree.root << '\n'
        << tree.bigZip << '\n'
        << tree.folders << ' ' << tree.plainFiles << ' ' << tree.bigZipMembers;
    for (int k = 0; k < 7; ++k) {
        out << ' ' << tree.archives[k] << ' ' << tree.members[k];
    }
    out << '\n';
}

bool Load(Tree& tree, const fs::path& file) {
    std::ifstream in(file);
    if (!std::getline(in, tree.root) || !std::getline(in, tree.bigZip)) {
        return false;
    }
    in >> tree.folders >> tree.plainFiles >> tree.bigZipMembers;
    for (int k = 0; k < 7; ++k) {
        in >> tree.archives[k] >> tree.members[k];
    }
    // A missing or cut-off number fails the stream, and a deleted root fails the folder check;
    // either way the tree is built again.
    return static_cast<bool>(in) && fs::is_directory(tree.root);
}

} // namespace

Tree MakeTree(const std::string& cache) {
    const fs::path base = fs::path(cache) / ("engine-v" + std::to_string(kLayoutVersion));
    const fs::path complete = base / ".complete";
    Tree tree;
    if (Load(tree, complete)) {
        return tree;
    }
    std::fprintf(stderr, "bench_engine: making the tree in %s (once)\n", base.c_str());
    // A failed Load() may have filled some fields, and the builder adds to the counts rather than
    // setting them.
    tree = Tree{};
    if (!Builder(base).build(tree)) {
        return Tree{};
    }
    // Written only after the whole build succeeds, so an interrupted one leaves no .complete and
    // the next call starts over.
    Save(tree, complete);
    return tree;
}

} // namespace enginetree
