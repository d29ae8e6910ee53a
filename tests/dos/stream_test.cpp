// The buffered read-only streams: open modes, whole-item reads, the end-of-file indicator,
// seeks from every origin, tell, one character and one word at a time.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "host_tree.h"
#include "tests/support/seccomp.h"

namespace {

using dostest::HostTree;

// The stream in f belongs to the fixture, which closes it after the test. A test that closes it
// itself must set f to null, or it would be closed twice.
class Streams : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.File("five.bin", "ABCDE");
        tree.File("words.bin", std::string("\x34\x12\xFF\xFF\x01", 5));
        tree.File("empty.bin");
        tree.Folder("folder");
        tree.Fifo("pipe");
        plat::dos::SetDriveTable({{'C', tree.Root()}});
    }
    void TearDown() override {
        if (f != nullptr) {
            EXPECT_EQ(dos_fclose(f), 0);
        }
    }
    // Overwrites f without closing what it held, so an earlier stream must be closed first.
    DOSFILE* Open(const char* path) {
        f = dos_fopen(path, "rb");
        EXPECT_NE(f, nullptr) << path;
        return f;
    }
    HostTree tree;
    DOSFILE* f = nullptr;
};

TEST_F(Streams, OnlyReadingModesOnRegularFilesOpen) {
    struct ModeCase {
        const char* path;
        const char* mode;
        bool opens;
    };
    // A plus sign is refused wherever it stands in the mode, since it asks for writing too.
    const ModeCase cases[] = {
        {"C:\\FIVE.BIN", "rb", true},     {"\\five.bin", "r", true},
        {"C:\\FIVE.BIN", "wb", false},    {"C:\\FIVE.BIN", "ab", false},
        {"C:\\FIVE.BIN", "r+b", false},   {"C:\\FIVE.BIN", "rb+", false},
        {"C:\\FIVE.BIN", "w", false},     {"C:\\FIVE.BIN", "", false},
        {"C:\\MISSING.BIN", "rb", false}, {"C:\\FOLDER", "rb", false},
        {"C:\\PIPE", "rb", false}, // a FIFO: refused, and the open does not wait
        {"Q:\\FIVE.BIN", "rb", false},
    };
    for (const ModeCase& c : cases) {
        DOSFILE* stream = dos_fopen(c.path, c.mode);
        EXPECT_EQ(stream != nullptr, c.opens) << c.path << " " << c.mode;
        if (stream != nullptr) {
            EXPECT_EQ(dos_ftell(stream), 0);
            EXPECT_EQ(dos_feof(stream), 0);
            dos_fclose(stream);
        }
    }
    EXPECT_EQ(dos_fopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(dos_fopen("C:\\FIVE.BIN", nullptr), nullptr);
    struct stat st {};
    // A refused "wb" must not have emptied the file on the way, so the length is checked on the
    // host.
    ASSERT_EQ(stat(tree.Path("five.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5); // nothing was written
}

TEST_F(Streams, AShortReadCopiesWhatItGotAndSetsEndOfFile) {
    struct ReadCase {
        size_t size;
        size_t count;
        size_t items;
        const char* dest; // the 8 destination bytes afterwards, 'x' where untouched
        bool eof;
    };
    // Five bytes against a request of two items of 4: one whole item is counted, yet the fifth
    // byte is copied too and end of file is set. One item of 5 takes everything without asking for
    // more, so the indicator stays clear. A size or count of zero touches nothing.
    const ReadCase cases[] = {
        {1, 8, 5, "ABCDExxx", true},  {4, 2, 1, "ABCDExxx", true}, {5, 1, 1, "ABCDExxx", false},
        {1, 5, 5, "ABCDExxx", false}, {8, 1, 0, "ABCDExxx", true}, {0, 8, 0, "xxxxxxxx", false},
        {8, 0, 0, "xxxxxxxx", false},
    };
    for (const ReadCase& c : cases) {
        DOSFILE* stream = Open("C:\\FIVE.BIN");
        // Eight marks and a closing zero, so that the whole buffer can be compared as a string.
        char dest[9] = "xxxxxxxx";
        EXPECT_EQ(dos_fread(dest, c.size, c.count, stream), c.items) << c.size << "x" << c.count;
        EXPECT_STREQ(dest, c.dest) << c.size << "x" << c.count;
        EXPECT_EQ(dos_feof(stream) != 0, c.eof) << c.size << "x" << c.count;
        dos_fclose(stream);
        f = nullptr;
    }
}

TEST_F(Streams, EndOfFileIsSetOnlyByReadsAndClearedByEverySeek) {
    Open("C:\\FIVE.BIN");
    char dest[8] = {};
    EXPECT_EQ(dos_fread(dest, 1, 5, f), 5U);
    EXPECT_EQ(dos_feof(f), 0); // reached the end, did not read past it
    EXPECT_EQ(dos_fseek(f, 100, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_feof(f), 0); // beyond the end, but nothing read yet
    EXPECT_EQ(dos_ftell(f), 100);
    EXPECT_EQ(dos_fread(dest, 1, 1, f), 0U);
    EXPECT_NE(dos_feof(f), 0);
    // Moving by nothing still counts as a seek and clears the indicator, though the position stays
    // at 100, beyond the end.
    EXPECT_EQ(dos_fseek(f, 0, DOS_SEEK_CUR), 0);
    EXPECT_EQ(dos_feof(f), 0);
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
    EXPECT_NE(dos_feof(f), 0);
    EXPECT_NE(dos_fseek(f, -1, DOS_SEEK_SET), 0); // a failed seek clears it too
    EXPECT_EQ(dos_feof(f), 0);
    EXPECT_EQ(dos_ferror(f), 0);
}

TEST_F(Streams, SeeksFromEveryOriginAndNoneBeforeTheStart) {
    struct SeekCase {
        int32_t offset;
        int origin;
        bool accepted;
        int32_t position; // afterwards
        int next;         // the character read there
    };
    // The cases run in order on one stream, and each fgetc moves it on by one unless it is at the
    // end. After 'C' at 2 the position is 3, so a seek of 1 from there lands on 4. A refused seek
    // keeps the position: -3 from 2 would be -1, so 'C' at 2 is read next.
    const SeekCase cases[] = {
        {2, DOS_SEEK_SET, true, 2, 'C'},
        {1, DOS_SEEK_CUR, true, 4, 'E'},
        {-2, DOS_SEEK_END, true, 3, 'D'},
        {-4, DOS_SEEK_CUR, true, 0, 'A'},
        {-1, DOS_SEEK_SET, false, 1, 'B'},
        {-3, DOS_SEEK_CUR, false, 2, 'C'},
        {-6, DOS_SEEK_END, false, 3, 'D'},
        {0, DOS_SEEK_END, true, 5, DOS_EOF},
        {7, 99, false, 5, DOS_EOF},
        {INT32_MAX, DOS_SEEK_CUR, false, 5, DOS_EOF}, // tell could not give it back
        {-5, DOS_SEEK_CUR, true, 0, 'A'},
    };
    Open("C:\\FIVE.BIN");
    for (const SeekCase& c : cases) {
        EXPECT_EQ(dos_fseek(f, c.offset, c.origin) == 0, c.accepted) << c.offset << "/" << c.origin;
        EXPECT_EQ(dos_ftell(f), c.position) << c.offset << "/" << c.origin;
        EXPECT_EQ(dos_fgetc(f), c.next) << c.offset << "/" << c.origin;
    }
}

TEST_F(Streams, CharactersAndLittleEndianWords) {
    Open("C:\\WORDS.BIN");
    EXPECT_EQ(dos_getw(f), 0x1234);
    EXPECT_EQ(dos_getw(f), 0xFFFF); // a word of all ones is a word, not the end
    EXPECT_EQ(dos_feof(f), 0);
    // Half a word is no word: the result is -1, and here the indicator is set, which is what tells
    // it from a failure of another kind.
    EXPECT_EQ(dos_getw(f), -1); // one byte left
    EXPECT_NE(dos_feof(f), 0);
    EXPECT_EQ(dos_fseek(f, 2, DOS_SEEK_SET), 0);
    // A byte of 0xFF comes back as 255, not sign-extended to a negative number.
    EXPECT_EQ(dos_fgetc(f), 0xFF);
    EXPECT_EQ(dos_fgetc(f), 0xFF);
    EXPECT_EQ(dos_fgetc(f), 0x01);
    EXPECT_EQ(dos_fgetc(f), DOS_EOF);
}

TEST_F(Streams, AnEmptyFileEndsAtOnce) {
    Open("C:\\EMPTY.BIN");
    char dest[2] = {'x', 'x'};
    EXPECT_EQ(dos_fread(dest, 2, 1, f), 0U);
    EXPECT_EQ(dest[0], 'x');
    EXPECT_NE(dos_feof(f), 0);
    // The end of an empty file is position 0, so one back from it is before the start.
    EXPECT_EQ(dos_fseek(f, -1, DOS_SEEK_END), -1);
}

TEST_F(Streams, NoStreamIsSafe) {
    char dest[2] = {};
    EXPECT_EQ(dos_fread(dest, 1, 2, nullptr), 0U);
    EXPECT_NE(dos_fseek(nullptr, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_ftell(nullptr), -1);
    EXPECT_EQ(dos_fgetc(nullptr), DOS_EOF);
    EXPECT_EQ(dos_getw(nullptr), -1);
    EXPECT_EQ(dos_feof(nullptr), 0);
    EXPECT_EQ(dos_ferror(nullptr), 0);
    EXPECT_EQ(dos_fclose(nullptr), DOS_EOF);
    Open("C:\\FIVE.BIN");
    // The product of size and count does not fit in size_t, and dest has two bytes, so the request
    // has to be refused before anything is copied.
    EXPECT_EQ(dos_fread(dest, SIZE_MAX / 2, 4, f), 0U); // more than memory holds
    EXPECT_NE(dos_ferror(f), 0);
}

TEST_F(Streams, SeeksWithinTheBufferReadWhatWasBuffered) {
    tree.File("big.bin", std::string(1000, 'a') + std::string(1000, 'b'));
    Open("C:\\BIG.BIN");
    // This first read fills the buffer, which has to reach past offset 1500 for the steps below.
    EXPECT_EQ(dos_fgetc(f), 'a');
    // The host file changes under the stream: what the buffer already holds is served.
    ASSERT_EQ(truncate(tree.Path("big.bin").c_str(), 0), 0);
    // If this seek dropped the buffer, the next read would go to the host file, which is now
    // empty.
    EXPECT_EQ(dos_fseek(f, 1500, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_fgetc(f), 'b');
    // The read at 1500 left the position at 1501, so this goes to 500, among the 'a' bytes.
    EXPECT_EQ(dos_fseek(f, -1001, DOS_SEEK_CUR), 0);
    EXPECT_EQ(dos_fgetc(f), 'a');
}

TEST_F(Streams, PositionsBeyondTwoGibibytesNeedTheSixtyFourBitPair) {
    constexpr int64_t kThreeGiB = int64_t{3} << 30;
    tree.File("huge.bin");
    ASSERT_EQ(truncate(tree.Path("huge.bin").c_str(), kThreeGiB + 2), 0); // a hole, then 2 bytes
    Open("C:\\HUGE.BIN");
    EXPECT_EQ(dos_fseeki64(f, -2, DOS_SEEK_END), 0);
    EXPECT_EQ(dos_ftelli64(f), kThreeGiB);
    EXPECT_EQ(dos_ftell(f), -1); // the 32-bit tell cannot name it
    char two[3] = {'x', 'x', 'x'};
    // Asks for one byte more than the two that remain, to set the indicator.
    EXPECT_EQ(dos_fread(two, 1, 3, f), 2U);
    EXPECT_NE(dos_feof(f), 0);
    EXPECT_EQ(dos_ftelli64(f), kThreeGiB + 2);
    // Even an offset of zero fails, because the resulting position of 3 GiB + 2 does not fit in 32
    // bits.
    EXPECT_NE(dos_fseek(f, 0, DOS_SEEK_CUR), 0); // nor may the 32-bit seek go there
    // From 3 GiB + 2 back by 3 GiB is 2, which the 32-bit tell can name again.
    EXPECT_EQ(dos_fseeki64(f, -kThreeGiB, DOS_SEEK_CUR), 0);
    EXPECT_EQ(dos_ftell(f), 2);
    EXPECT_NE(dos_fseeki64(f, -3, DOS_SEEK_CUR), 0);        // before the start
    // Adding this offset to the length would overflow int64_t, so it must be refused without
    // forming the sum.
    EXPECT_NE(dos_fseeki64(f, INT64_MAX, DOS_SEEK_END), 0); // no position wraps
    EXPECT_EQ(dos_ftelli64(f), 2);
    EXPECT_EQ(dos_ftelli64(nullptr), -1);
    EXPECT_NE(dos_fseeki64(nullptr, 0, DOS_SEEK_SET), 0);
}

// A stream fills 64 KiB first, 8 KiB after a seek away from what it holds, and more again
// while it reads on: reads that cross what it holds, seeks inside and outside it, the end of
// the file, and a file that shrinks under the stream, which serves what it holds and the rest
// as the file now is.
TEST_F(Streams, FillsOfEveryLengthServeTheFileAsItIs) {
    constexpr std::int64_t kSize = 200000;
    const auto byteAt = [](std::int64_t at) {
        return static_cast<char>((at * 7 + at / 251) & 0xFF);
    };
    std::string data(static_cast<std::size_t>(kSize), '\0');
    for (std::int64_t at = 0; at < kSize; ++at) {
        data[static_cast<std::size_t>(at)] = byteAt(at);
    }
    enum class Op { Read, SeekSet, SeekEnd, Shrink };
    struct Step {
        Op op;
        std::int64_t value;  // bytes to read, the position, or the new length
        std::size_t got = 0; // bytes a read gets
        bool eof = false;    // a read ends at the end
    };
    struct FillCase {
        const char* what;
        std::vector<Step> steps;
    };
    const FillCase cases[] = {
        {"reads across what is held",
         {{Op::Read, 10, 10},
          {Op::SeekSet, 65530},
          {Op::Read, 20, 20},
          {Op::Read, 100000, 100000},
          {Op::Read, 5000, 5000}}},
        {"seeks inside and outside",
         {{Op::Read, 1, 1},
          {Op::SeekSet, 60000},
          {Op::Read, 10, 10},
          {Op::SeekSet, 1000},
          {Op::Read, 10, 10},
          {Op::SeekSet, 150000},
          {Op::Read, 10, 10},
          {Op::SeekSet, 149000},
          {Op::Read, 2000, 2000},
          {Op::Read, 7000, 7000},
          {Op::SeekSet, 100},
          {Op::Read, 3000, 3000},
          {Op::SeekEnd, -5},
          {Op::Read, 10, 5, true}}},
        {"reads at the end",
         {{Op::SeekSet, kSize - 10},
          {Op::Read, 10, 10},
          {Op::Read, 1, 0, true},
          {Op::SeekSet, kSize - 1},
          {Op::Read, 1, 1},
          {Op::Read, 1, 0, true},
          {Op::SeekSet, kSize + 10},
          {Op::Read, 1, 0, true}}},
        {"a file that shrinks while read",
         {{Op::Read, 1, 1},
          {Op::Shrink, 70000},
          {Op::SeekSet, 65000},
          {Op::Read, 1000, 1000}, // the rest of what was held, and a fill to the new end
          {Op::Shrink, 10},
          {Op::SeekSet, 66000},
          {Op::Read, 10, 10}, // held from before the file shrank again
          {Op::SeekSet, 69990},
          {Op::Read, 100, 10, true},
          {Op::SeekSet, 5},
          {Op::Read, 10, 5, true}}},
        {"a file emptied before the first read", {{Op::Shrink, 0}, {Op::Read, 10, 0, true}}},
    };
    std::vector<char> got;
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        tree.File("fills.bin", data);
        DOSFILE* stream = Open("C:\\FILLS.BIN");
        for (std::size_t n = 0; n < c.steps.size(); ++n) {
            const Step& step = c.steps[n];
            SCOPED_TRACE("step " + std::to_string(n));
            if (step.op == Op::Read) {
                const std::int64_t from = dos_ftelli64(stream);
                got.assign(static_cast<std::size_t>(step.value), 'x');
                ASSERT_EQ(dos_fread(got.data(), 1, got.size(), stream), step.got);
                for (std::size_t k = 0; k < step.got; ++k) {
                    ASSERT_EQ(got[k], byteAt(from + static_cast<std::int64_t>(k))) << from + k;
                }
                EXPECT_EQ(dos_ftelli64(stream), from + static_cast<std::int64_t>(step.got));
                EXPECT_EQ(dos_feof(stream) != 0, step.eof);
            } else if (step.op == Op::Shrink) {
                ASSERT_EQ(truncate(tree.Path("fills.bin").c_str(), step.value), 0);
            } else {
                const int origin = step.op == Op::SeekSet ? DOS_SEEK_SET : DOS_SEEK_END;
                ASSERT_EQ(dos_fseeki64(stream, step.value, origin), 0);
            }
        }
        dos_fclose(stream);
        f = nullptr;
    }
}

// What the stream must do, written plainly: a model to run random operations against.
struct ModelStream {
    std::string data;
    int64_t pos = 0;
    bool eof = false;

    // Copies what is left, up to size * count bytes, and returns whole items only. With 5 bytes
    // left, size 4 and count 2, it copies 5, moves pos by 5, sets eof and returns 1.
    size_t Read(char* dest, size_t size, size_t count) {
        if (size == 0 || count == 0) {
            return 0;
        }
        // A seek may have put pos beyond the end, which makes the difference negative; nothing is
        // left then.
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - pos);
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, size * count));
        // std::string::copy throws when its start lies beyond the size, even for zero bytes, so
        // pos is capped.
        data.copy(dest, n, static_cast<size_t>(std::min<int64_t>(pos, data.size())));
        pos += static_cast<int64_t>(n);
        // Once set, eof stays until a seek, even across a later read of nothing.
        eof = eof || n < size * count;
        return n / size;
    }
    int Seek(int32_t offset, int origin) {
        // Cleared before the range check, so that a refused seek clears it as well.
        eof = false;
        // An origin other than the first two counts as the end, so callers pass just the three
        // valid ones. The sum is formed in 64 bits and cannot overflow here.
        const int64_t base = origin == DOS_SEEK_SET   ? 0
                             : origin == DOS_SEEK_CUR ? pos
                                                      : static_cast<int64_t>(data.size());
        if (base + offset < 0) {
            return -1;
        }
        pos = base + offset;
        return 0;
    }
    int Getc() {
        char c = 0;
        // The cast keeps bytes from 0x80 up positive.
        return Read(&c, 1, 1) == 1 ? static_cast<unsigned char>(c) : DOS_EOF;
    }
};

TEST_F(Streams, RandomOperationsAcrossBufferBoundariesAgreeWithTheModel) {
    // The seed is fixed, so the step number in a failure message leads to the same operation on
    // every run.
    std::mt19937 random(20240601);
    std::string data(30000, '\0');
    for (char& c : data) {
        c = static_cast<char>(random() & 0xFF);
    }
    tree.File("random.bin", data);
    Open("C:\\RANDOM.BIN");
    ModelStream model{data};
    std::vector<char> got(20001);
    std::vector<char> expected(20001);
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = random() % 4;
        if (op == 0) {
            // About one read in eight may be up to 20000 bytes long per item, the others up to
            // 300, which mixes reads inside a buffer with reads across several.
            const size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
            const size_t count = 1 + random() % 3;
            // Up to three items could exceed the destination, so the request is capped at its
            // 20001 bytes.
            const size_t bytes = std::min<size_t>(size * count, got.size());
            // Both buffers start out alike and are compared in full, so a byte written beyond the
            // count returned shows as a difference.
            std::fill(got.begin(), got.end(), 'x');
            std::fill(expected.begin(), expected.end(), 'x');
            ASSERT_EQ(dos_fread(got.data(), 1, bytes, f), model.Read(expected.data(), 1, bytes))
                << "step " << step;
            ASSERT_EQ(got, expected) << "step " << step;
        } else if (op == 1) {
            const int origin = static_cast<int>(random() % 3);
            // From -16000 to 15999. The cast comes before the subtraction, which in unsigned
            // arithmetic would wrap instead of going negative.
            const auto offset = static_cast<int32_t>(random() % 32000) - 16000;
            ASSERT_EQ(dos_fseek(f, offset, origin) == 0, model.Seek(offset, origin) == 0)
                << "step " << step;
        } else if (op == 2) {
            ASSERT_EQ(dos_fgetc(f), model.Getc()) << "step " << step;
        } else {
            // The low byte comes first, so the two calls are separate statements with a fixed
            // order. With one byte left the second call sets eof and -1 is expected, though the
            // byte is consumed. An eof from an earlier step also means that no byte is left.
            const int low = model.Getc();
            const int high = model.Getc();
            ASSERT_EQ(dos_getw(f), model.eof ? -1 : low | (high << 8)) << "step " << step;
        }
        // Compared after each step, so a drift shows at the operation that caused it.
        ASSERT_EQ(dos_ftell(f), model.pos) << "step " << step;
        ASSERT_EQ(dos_feof(f) != 0, model.eof) << "step " << step;
    }
}

// What the refusal observer was told in the child below.
int gReadErrorsTold = 0;
int gLastReadError = 0;
std::string gLastReadErrorPath;

void CountReadError(plat::dos::Refused what, const char* hostPath, int error) {
    if (what == plat::dos::Refused::File) {
        ++gReadErrorsTold;
        gLastReadError = error;
        gLastReadErrorPath = hostPath;
    }
}

// A read that fails in the middle of a file (the host made to fail every read from 16 KiB on,
// in a child process of the test that reports by its exit status) sets the error indicator and
// is told once, with the file's host path and the error; a short read at the end is not.
TEST_F(Streams, AReadErrorInTheMiddleIsToldOnceAndTheEndIsNot) {
    enum Outcome { kPassed, kNoFilter, kEndTold, kReadsWork, kNotTold, kToldWrong, kToldTwice };
    constexpr std::uint32_t kGoodBytes = 16384;
    tree.File("long.bin", std::string(std::size_t{4} * kGoodBytes, 'L'));
    plat::dos::ObserveRefusals(CountReadError);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        const auto outcome = [&] {
            std::string bytes(kGoodBytes, '\0');
            DOSFILE* five = dos_fopen("C:\\FIVE.BIN", "rb");
            dos_fread(bytes.data(), 1, bytes.size(), five); // short: the end
            dos_fclose(five);
            if (gReadErrorsTold != 0) {
                return kEndTold;
            }
            if (!hostfault::RefusePreadsFrom(kGoodBytes, EIO)) {
                return kNoFilter;
            }
            DOSFILE* file = dos_fopen("C:\\LONG.BIN", "rb");
            const std::size_t first = dos_fread(bytes.data(), 1, bytes.size(), file);
            const std::size_t second = dos_fread(bytes.data(), 1, bytes.size(), file);
            dos_fread(bytes.data(), 1, 1, file);
            const bool failed = dos_ferror(file) != 0 && dos_feof(file) == 0;
            dos_fclose(file);
            if (first != kGoodBytes || second != 0 || !failed) {
                return kReadsWork;
            }
            if (gReadErrorsTold == 0) {
                return kNotTold;
            }
            if (gLastReadError != EIO || gLastReadErrorPath != tree.Path("long.bin")) {
                return kToldWrong;
            }
            return gReadErrorsTold == 1 ? kPassed : kToldTwice;
        }();
        _exit(outcome);
    }
    plat::dos::ObserveRefusals(nullptr);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kNoFilter) {
        GTEST_SKIP() << "this host cannot be made to fail reads";
    }
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
}

} // namespace
