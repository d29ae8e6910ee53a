// The image's stream gate on its own, over a real file read through the image readers' byte
// source: which reads wait for the stream, that every read (waited or not) gives the file's
// bytes, and that a wait ends when the stream passes the bytes, stops or is too slow.
// NOTE: the waits that must end for a reason other than their bound are given a bound of
// hours, so a wait that did not end would hold the test until its time limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/imageahead.h"
#include "platform/dos/images/image.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace plat::dos::detail;
namespace img = plat::dos::image;
using std::chrono::hours;
using std::chrono::milliseconds;

constexpr std::uint64_t kMiB = 1u << 20;
constexpr std::size_t kFileBytes = 8 * kMiB;
constexpr std::size_t kReadBytes = 5000; // across a page's end

// The byte at each offset of the test file: no two pages alike.
std::uint8_t ByteAt(std::uint64_t offset) {
    return static_cast<std::uint8_t>((offset * 7) ^ (offset >> 12));
}

class StreamGateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = folder_ / "image.bin";
        std::vector<char> bytes(kFileBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(ByteAt(i));
        }
        std::ofstream(path_, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { close(fd_); }

    // A source over the file, paced by `gate`.
    std::unique_ptr<img::ByteSource> Source(const std::shared_ptr<StreamGate>& gate) const {
        return img::MakeFdSource(fd_, img::FdOwnership::Borrowed, gate);
    }

    // Whether the bytes read at that offset are the file's.
    static ::testing::AssertionResult ReadsRight(const img::ByteSource& source,
                                                 std::uint64_t offset) {
        std::vector<std::uint8_t> got(kReadBytes);
        if (!source.ReadAt(offset, got.data(), got.size())) {
            return ::testing::AssertionFailure() << "the read at " << offset << " failed";
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != ByteAt(offset + i)) {
                return ::testing::AssertionFailure() << "byte " << offset + i << " differs";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Reads at that offset on a thread of its own, once a wait has begun for it.
    static std::future<::testing::AssertionResult>
    ReadWhenWaiting(const img::ByteSource& source, const StreamGate& gate, std::uint64_t offset) {
        auto read = std::async(std::launch::async,
                               [&source, offset] { return ReadsRight(source, offset); });
        while (gate.Waiting() == 0) {
            std::this_thread::yield();
        }
        return read;
    }

    testsupport::TempFolder folder_{"imagestream"};
    std::string path_;
    int fd_ = -1;
};

// A gate that waits for hours and never looks in the cache, with its stream at `position`.
std::shared_ptr<StreamGate> GateAt(std::uint64_t position, std::uint64_t nearBytes = 4 * kMiB) {
    auto gate = std::make_shared<StreamGate>(
        StreamPacing{nearBytes, hours(10), StreamPacing::CacheProbe::Off});
    gate->Start();
    if (position > 0) {
        gate->Passed(position);
    }
    return gate;
}

// Reads that do not wait, on the test's own thread (one that waited would not return).
TEST_F(StreamGateTest, ReadsBehindFarAheadOrWithoutAStreamReadAtOnce) {
    struct Case {
        const char* what;
        std::uint64_t stream; // where the stream is
        bool stopped;         // the stream has ended
        std::uint64_t offset; // of the read
    };
    const Case cases[] = {
        {"behind the stream", 2 * kMiB, false, kMiB},
        {"just behind it", 2 * kMiB, false, 2 * kMiB - kReadBytes},
        {"far ahead of it", kMiB, false, kMiB + 6 * kMiB},
        {"ahead of a stream that ended", kMiB, true, kMiB + 100},
        {"at the start, the stream ended there", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gate = GateAt(c.stream);
        if (c.stopped) {
            gate->Stop();
        }
        const auto source = Source(gate);
        EXPECT_TRUE(ReadsRight(*source, c.offset));
        EXPECT_EQ(gate->Waiting(), 0u);
    }
}

TEST_F(StreamGateTest, AReadJustAheadWaitsUntilTheStreamPassesIt) {
    const auto gate = GateAt(kMiB);
    const auto source = Source(gate);
    const std::uint64_t offset = kMiB + 3000; // ahead, across the stream's next bytes
    auto read = ReadWhenWaiting(*source, *gate, offset);
    gate->Passed(offset + 100); // not yet past the read's end: it still waits
    EXPECT_EQ(read.wait_for(milliseconds(0)), std::future_status::timeout);
    gate->Passed(2 * kMiB);
    EXPECT_TRUE(read.get());
    EXPECT_EQ(gate->Waiting(), 0u);
}

// The stream ends (a walk cancelled, the drive let go of) while reads wait: each goes on at
// once and reads the right bytes itself.
TEST_F(StreamGateTest, AStreamThatStopsEndsEveryWait) {
    const auto gate = GateAt(0);
    const auto source = Source(gate);
    auto first = ReadWhenWaiting(*source, *gate, 100);
    auto second = std::async(std::launch::async, [&] { return ReadsRight(*source, 3 * kMiB); });
    while (gate->Waiting() < 2) {
        std::this_thread::yield();
    }
    gate->Stop();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

// A stream slower than a read may wait: the read waits its bound and then reads itself.
TEST_F(StreamGateTest, AReadAheadOfASlowStreamReadsAfterItsBound) {
    auto gate = std::make_shared<StreamGate>(
        StreamPacing{4 * kMiB, milliseconds(1), StreamPacing::CacheProbe::Off});
    gate->Start();
    const auto source = Source(gate);
    EXPECT_TRUE(ReadsRight(*source, 2 * kMiB));
    EXPECT_TRUE(ReadsRight(*source, 2 * kMiB + kReadBytes));
}

// The file was just written, so the host's cache holds it: a read ahead of the stream is
// served from the cache at once, whatever the stream does.
TEST_F(StreamGateTest, BytesInTheCacheAreReadWithoutWaiting) {
    auto gate = std::make_shared<StreamGate>(
        StreamPacing{4 * kMiB, hours(10), StreamPacing::CacheProbe::On});
    gate->Start();
    const auto source = Source(gate);
    EXPECT_TRUE(ReadsRight(*source, 100));
    EXPECT_TRUE(ReadsRight(*source, 3 * kMiB + 1));
}

// A read that reaches past the file's end fails, as it does without a gate, and waits for
// nothing.
TEST_F(StreamGateTest, AReadPastTheEndFailsWithoutWaiting) {
    const auto gate = GateAt(0);
    const auto source = Source(gate);
    std::vector<std::uint8_t> into(kReadBytes);
    EXPECT_FALSE(source->ReadAt(kFileBytes - 10, into.data(), into.size()));
    EXPECT_FALSE(source->ReadAt(UINT64_MAX - 10, into.data(), into.size()));
}

// The stream itself over the file, with readers all over it on threads of their own while it
// runs (the file let go of from the host's cache first where the host allows, so that some
// of them wait): every read gives the file's bytes, each time the stream begins again.
TEST_F(StreamGateTest, ReadsWhileTheStreamRunsGiveTheFilesBytes) {
    struct stat st {};
    ASSERT_EQ(fstat(fd_, &st), 0);
    ImageStream stream(path_, st.st_dev, st.st_ino);
    const auto source = img::MakeFdSource(fd_, img::FdOwnership::Borrowed, stream.Gate());
    constexpr int kReaders = 4;
    constexpr int kReadsEach = 200;
    for (int round = 0; round < 3; ++round) {
        (void)fdatasync(fd_);
        (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        stream.Begin();
        std::vector<std::future<int>> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.push_back(std::async(std::launch::async, [&source, r] {
                int wrong = 0;
                for (int i = 0; i < kReadsEach; ++i) {
                    // From the start on, in steps that turn with each reader, as a walk does.
                    const std::uint64_t offset =
                        (static_cast<std::uint64_t>(i) * (40000 + 7919 * r)) %
                        (kFileBytes - kReadBytes);
                    wrong += ReadsRight(*source, offset) ? 0 : 1;
                }
                return wrong;
            }));
        }
        for (auto& reader : readers) {
            EXPECT_EQ(reader.get(), 0) << "round " << round;
        }
    }
}

} // namespace
