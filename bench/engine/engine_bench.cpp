// The search engine's benchmark: the walk and the readers over the generated tree, with the
// program's main window and main form around them on the headless display, the DOS layer's
// listings warm. Speed is shown here only; the tests assert none.
//
//   bench_engine [Google Benchmark options]   (cache: $TQW_BENCH_CACHE, else
//                                              ${XDG_CACHE_HOME:-~/.cache}/tqwfind-bench)
#include <fcntl.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_tree.h"
#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/dos/dos.h"
#include "search/search.h"
#include "shell/tqwfind.h"
#include "surroundings.h"

namespace {

enginetree::Tree gTree;
std::string gScratch;

std::string CacheFolder() {
    // NOLINTBEGIN(concurrency-mt-unsafe): read once, before any benchmark runs
    if (const char* cache = std::getenv("TQW_BENCH_CACHE"); cache != nullptr && *cache != '\0') {
        return cache;
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::string(xdg) + "/tqwfind-bench";
    }
    const char* home = std::getenv("HOME");
    // NOLINTEND(concurrency-mt-unsafe)
    return std::string(home != nullptr ? home : "/tmp") + "/.cache/tqwfind-bench";
}

// Drive C: on a folder, fresh windows, a run's starting state with the given template and
// every archive switch off.
bool Prepare(const std::string& folder, const char* spec) {
    plat::ResetUser();
    surroundings::UseDriveC(folder);
    if (!surroundings::MakeWindows()) {
        return false;
    }
    surroundings::ResetSearchState();
    surroundings::UseSpec(spec);
    return true;
}

BOOL* SwitchOf(int kind) {
    BOOL* const kSwitches[7] = {&bSearchZIPFiles, &bSearchARCFiles, &bSearchARJFiles,
                                &bSearchLZHFiles, &bSearchZOOFiles, &bSearchDWCFiles,
                                &bSearchPAKFiles};
    return kSwitches[kind];
}

long Entries() {
    long archives = 0;
    for (const long a : gTree.archives) {
        archives += a;
    }
    return gTree.folders + gTree.plainFiles + archives;
}

// The whole tree walked with the kinds given ticked.
void Walk(benchmark::State& state, const char* spec, std::initializer_list<int> kinds) {
    if (!Prepare(gTree.root, spec)) {
        state.SkipWithError("the windows could not be made");
        return;
    }
    long members = 0;
    for (const int k : kinds) {
        *SwitchOf(k) = TRUE;
        members += gTree.members[k];
    }
    for (auto _ : state) {
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
        lFound = 0;
        lArchiveFound = 0;
        surroundings::WalkDrive();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["entries/s"] =
        benchmark::Counter(runs * static_cast<double>(Entries()), benchmark::Counter::kIsRate);
    if (members > 0) {
        state.counters["members/s"] =
            benchmark::Counter(runs * static_cast<double>(members), benchmark::Counter::kIsRate);
    }
    state.counters["found"] = static_cast<double>(lFound + lArchiveFound);
}

// Names only: every file split and compared, no archive opened.
void BM_WalkArchivesOff(benchmark::State& state) {
    Walk(state, "*.BAK", {});
}

// Every ZIP opened and its local headers walked.
void BM_WalkZip(benchmark::State& state) {
    Walk(state, "*.PAS", {0});
}

// Every kind ticked.
void BM_WalkEveryKind(benchmark::State& state) {
    Walk(state, "*.PAS", {0, 1, 2, 3, 4, 5, 6});
}

// The ZIP reader alone on one archive of 5000 members: one header read, one name read and
// one seek each.
void BM_ZipReader5000Members(benchmark::State& state) {
    const std::string folder = std::filesystem::path(gTree.bigZip).parent_path().string();
    if (!Prepare(folder, "NOTHING")) {
        state.SkipWithError("the windows could not be made");
        return;
    }
    bSearchZIPFiles = TRUE;
    constexpr char kPath[] = "\\BIG.ZIP";
    makefullname(&tempfullname, kPath);
    for (auto _ : state) {
        processzip(kPath);
    }
    state.counters["members/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                         static_cast<double>(gTree.bigZipMembers),
                                                     benchmark::Counter::kIsRate);
}

// Splitting and comparing alone, as every directory entry and member needs it.
void BM_SplitAndCompare(benchmark::State& state) {
    surroundings::UseSpec("*.PAS");
    const std::vector<std::string> names = {"README.TXT",  "\\DOS\\COMMAND.COM", "M00042.PAS",
                                            "SRC\\MAIN.C", "LONGFILENAME",       "A",
                                            "X.PAS"};
    long matches = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            fullfilename candidate;
            makefullname(&candidate, name.c_str());
            matches += comparenames(&candidate, &matchname) == 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["names/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * names.size()), benchmark::Counter::kIsRate);
}

// One folder of 100,000 long names whose aliases compete for the same stems: 1,000 bases of
// 100 names each that differ only in their fifth and sixth characters, so every stem from
// ~10 on is shared by many bases. Each round lists the folder anew (its stamp is moved
// first) and finds every entry.
void BM_ListCompetingNames(benchmark::State& state) {
    constexpr int kBases = 1000;
    constexpr int kNamesPerBase = 100;
    constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string folder = gScratch + "/competing";
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directory(folder);
        for (int b = 0; b < kBases; ++b) {
            const std::string base =
                std::string("abcd") + kDigits[b / kDigits.size()] + kDigits[b % kDigits.size()];
            for (int n = 0; n < kNamesPerBase; ++n) {
                const std::string path = folder + "/" + base + " " + std::to_string(n) + ".txt";
                std::FILE* file = std::fopen(path.c_str(), "w");
                if (file == nullptr) {
                    state.SkipWithError("the folder could not be made");
                    return;
                }
                std::fclose(file);
            }
        }
    }
    if (!Prepare(folder, "NOTHING")) {
        state.SkipWithError("the windows could not be made");
        return;
    }
    long found = 0;
    for (auto _ : state) {
        const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        utimensat(AT_FDCWD, folder.c_str(), now, 0);
        find_t record{};
        for (unsigned answer = _dos_findfirst("C:\\*.*", 0, &record); answer == 0;
             answer = _dos_findnext(&record)) {
            ++found;
        }
    }
    state.counters["names"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// The window manager's part of every file the walk passes without a match: the Current
// field's new text, then the yield that takes and dispatches its paint. No folder is read.
void BM_YieldTurn(benchmark::State& state) {
    if (!Prepare(gTree.root, "*.BAK")) {
        state.SkipWithError("the windows could not be made");
        return;
    }
    const std::vector<std::string> names = {"\\README.TXT", "\\SRC\\M00042.PAS",
                                            "\\A FOLDER\\WITH A LONG NAME\\FILE0001.DOC"};
    size_t next = 0;
    for (auto _ : state) {
        vShowProgress(names[next].c_str());
        next = next + 1 < names.size() ? next + 1 : 0;
        vYieldTime();
    }
    state.counters["turns/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WalkArchivesOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEveryKind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReader5000Members)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitAndCompare);
BENCHMARK(BM_YieldTurn)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ListCompetingNames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    gTree = enginetree::MakeTree(CacheFolder());
    if (gTree.root.empty()) {
        return 2;
    }
    gScratch = surroundings::MakeTempFolder("tqw-bench-engine");
    surroundings::UseEnvironmentBelow(gScratch);
    std::fprintf(stderr,
                 "bench_engine: %ld folders, %ld plain files, %ld entries; members:", gTree.folders,
                 gTree.plainFiles, Entries());
    for (int k = 0; k < 7; ++k) {
        std::fprintf(stderr, " %s %ld in %ld", enginetree::kKinds[k], gTree.members[k],
                     gTree.archives[k]);
    }
    std::fputc('\n', stderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(gScratch, ignored);
    return 0;
}
