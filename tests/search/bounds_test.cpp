// Every reader's work is bounded by the headers it reads: files of billions of zeros end at
// once, a Cancel waiting behind the slowest archive a reader can be handed acts right after
// it, and archives beyond 2 GiB are read to their end.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/handbuilt.h"
#include "harness.h"

namespace searchtest {
namespace {

using Lines = std::vector<std::string>;

constexpr int64_t kEightGiB = int64_t{8} << 30;
constexpr int64_t kThreeGiB = int64_t{3} << 30;

// Writes `before`, a hole of `hole` bytes (which takes no room on the disk), then `after`.
void WriteWithHole(const std::string& hostPath, const std::string& before, int64_t hole,
                   const std::string& after) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(before.data(), static_cast<std::streamsize>(before.size()));
    out.seekp(static_cast<std::streamoff>(before.size()) + hole);
    out.write(after.data(), static_cast<std::streamsize>(after.size()));
    if (after.empty()) { // the hole runs to the end: the length comes from one last byte
        out.seekp(-1, std::ios::cur);
        out.put('\0');
    }
    ASSERT_TRUE(out.good()) << hostPath;
}

// A watchdog: a reader that read all it was handed would take minutes here.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fputs("Bounds: a reader read on and on\n", stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

class Bounds : public SearchTest {};

TEST_F(Bounds, ACancelBehindTheSlowestArchivesActsRightAfterTheFirst) {
    // For each kind, 8 GiB of zeros behind what its reader reads first: the end of a real
    // archive's walk that has lost its end mark, or nothing at all.
    const std::string arj = Fixture("arj_long_fixed_header.arj");
    const std::string lzh = Fixture("lzh_members.lzh");
    const std::string zip = Fixture("zip_members.zip");
    struct Case {
        std::string file;
        std::string before;
        Reader reader;
    };
    const std::vector<Case> cases = {
        {"A.ARJ", arj.substr(0, arj.size() - 4), processarj},
        {"B.ARJ", "", processarj},
        {"C.ZOO", "ZOO 2.10 Archive.\x1A", processzoo},
        {"D.ZOO", "", processzoo},
        {"E.LZH", lzh.substr(0, lzh.size() - 1), processlzh},
        {"F.ZIP", zip.substr(0, zip.find("PK\x01\x02")), processzip},
        {"G.ZIP", "", processzip},
        {"H.ARC", "", processarc},
        {"I.PAK", "", processpak},
        {"J.DWC", "", processdwc},
    };
    for (const Case& c : cases) {
        WriteWithHole(host(c.file), c.before, kEightGiB, "");
    }
    setArchiveSwitches(TRUE);
    useSpec("*.*");
    const Watchdog watchdog(std::chrono::seconds(60));
    // Each reader alone, on its own slowest file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        runReader(c.reader, ("\\" + c.file).c_str());
    }
    // The walk: a Cancel that waits while the first archive is read stops the walk after it.
    PostMessage(hwMainForm, WM_COMMAND, IDM_CANCEL, 0);
    const Lines lines = searchDrive("*.*");
    EXPECT_EQ(bBroken, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "C:\\A.ARJ");
    EXPECT_EQ(lines.back(), "lower.txt found in C:\\A.ARJ");
    EXPECT_EQ(lFound, 1);
}

TEST_F(Bounds, ArchivesLargerThanTwoGibibytesAreReadToTheirEnd) {
    // The first member's data takes 3 GiB (a hole), so the second one's header and the DWC
    // trailer lie beyond every 32-bit position.
    const auto grow = [](std::string bytes, size_t sizeAt, int64_t by) {
        uint32_t size = 0;
        for (int n = 3; n >= 0; --n) {
            size = (size << 8U) | static_cast<unsigned char>(bytes[sizeAt + n]);
        }
        size += static_cast<uint32_t>(by);
        for (int n = 0; n < 4; ++n) {
            bytes[sizeAt + n] = static_cast<char>((size >> (8U * n)) & 0xFFU);
        }
        return bytes;
    };
    const std::vector<handbuilt::Member> two = {{"A.TXT", "a"}, {"B.TXT", "b"}};
    const std::string zip = grow(handbuilt::ZipArchive(two), 18, kThreeGiB);
    const std::string arc = grow(handbuilt::ArcArchive(two, {2, 2}), 15, kThreeGiB);
    constexpr size_t kZipData = 30 + 5;
    constexpr size_t kArcData = 29;
    WriteWithHole(host("BIG.ZIP"), zip.substr(0, kZipData), kThreeGiB, zip.substr(kZipData));
    WriteWithHole(host("BIG.ARC"), arc.substr(0, kArcData), kThreeGiB, arc.substr(kArcData));
    WriteWithHole(host("BIG.DWC"), "", kThreeGiB, handbuilt::DwcArchive(two));
    setArchiveSwitches(TRUE);
    EXPECT_EQ(searchDrive("B.TXT"),
              (Lines{"B.TXT found in C:\\BIG.ARC", "B.TXT found in C:\\BIG.DWC",
                     "B.TXT found in C:\\BIG.ZIP"}));
    EXPECT_TRUE(boxTexts().empty());
}

} // namespace
} // namespace searchtest
