// CD images of raw 2352-byte sectors, alone or named by a CUE sheet: made from a genisoimage
// image by our own script (make_bincue.py), read through the same ISO 9660 reader, and the
// CUE sheets that must be refused.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "platform/dos/images/cue.h"
#include "tests/images/image_kit.h"

namespace imgtest {
namespace {

// Named from the source root because the shell commands work on files in the scratch folder, where
// the script is not.
const std::string kScript = std::string(TQW_SOURCE_DIR) + "/tests/images/make_bincue.py";

// An ISO of a small tree, and its listing with every file's bytes, to compare against.
void MakeIso(const Scratch& s) {
    s.Folder("src");
    s.Folder("src/GAMES");
    s.File("src/README.TXT", "read me");
    // 9000 bytes take five sectors of 2048 (four hold 8192), so reading this file from a raw image
    // has to step over the bytes between one sector's data and the next.
    s.File("src/GAMES/DOOM.ZIP", std::string(9000, 'z'));
    ASSERT_TRUE(s.Run("genisoimage -quiet -V SHARE01 -o cd.iso src"));
}

// Pairs each path with its bytes in listing order, so comparing two results checks names, order
// and content together. A path in the order without an entry makes at() throw.
std::vector<std::pair<std::string, std::string>> Flat(const Tree& t) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& p : t.order) {
        out.emplace_back(p, t.entries.at(p).data);
    }
    return out;
}

// One sheet that must open, with the commands that make its data files. In those commands $S
// stands for the script's path and is filled in by WithScript.
struct CueCase {
    const char* title;
    const char* make; // shell commands that make the data files from cd.iso
    const char* sheet;
};

// Between them the sheets vary quoting, line ends, a REM line and the case of the file name. The
// 23520 bytes of A.BIN are ten audio sectors of 2352; they must not shift the data track, whose
// times count from the start of its own file. In the last case 00:02:00 is 2 * 75 = 150 sectors,
// the number also given to the script, so the ISO is found only by starting at INDEX 01 and not at
// INDEX 00.
const CueCase kSheets[] = {
    {"mode 1 raw", "python3 '$S' cd.iso CD.BIN mode1",
     "FILE \"CD.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"},
    {"mode 2 form 1 raw", "python3 '$S' cd.iso CD.BIN mode2",
     "FILE CD.BIN BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"},
    {"cooked 2048", "cp cd.iso CD.BIN",
     "REM made by hand\nFILE \"CD.BIN\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"},
    {"name in other case", "python3 '$S' cd.iso cd.bin mode1",
     "FILE \"CD.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"},
    {"audio in a file before", "python3 '$S' cd.iso CD.BIN mode1 && head -c 23520 /dev/zero >A.BIN",
     "FILE \"A.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"CD.BIN\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n"},
    {"data after a pregap in the same file, audio after it",
     "python3 '$S' cd.iso CD.BIN mode1 150 && head -c 235200 /dev/zero >>CD.BIN",
     "FILE \"CD.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n"
     "    INDEX 01 00:02:00\n  TRACK 02 AUDIO\n    INDEX 01 00:30:00\n"},
};

std::string WithScript(const char* make) {
    std::string cmd = make;
    // The mark is replaced here and not by the shell, which would leave $S alone inside the single
    // quotes. Each search starts again from the front, so the loop ends only because the script's
    // path does not itself contain $S.
    for (std::size_t at; (at = cmd.find("$S")) != std::string::npos;) {
        cmd.replace(at, 2, kScript);
    }
    return cmd;
}

TEST(CueSheetReader, ReadsTheFirstDataTrackAsItsIso) {
    for (const CueCase& c : kSheets) {
        SCOPED_TRACE(c.title);
        Scratch s;
        MakeIso(s);
        std::string why;
        const auto iso = OpenPath(s.Path("cd.iso"), why);
        ASSERT_NE(iso, nullptr) << why;
        ASSERT_TRUE(s.Run(WithScript(c.make)));
        // The sheet goes beside the data files, since it names them without a folder and they are
        // looked up in the sheet's own.
        s.File("CD.CUE", c.sheet);
        const auto cue = OpenPath(s.Path("CD.CUE"), why);
        ASSERT_NE(cue, nullptr) << why;
        EXPECT_EQ(cue->Label(), "SHARE01");
        const Tree got = ListTree(*cue);
        EXPECT_EQ(got.status, img::Status::Ok);
        // The plain ISO read by the same reader is the reference, so the raw sectors must give the
        // same tree and bytes.
        EXPECT_EQ(Flat(got), Flat(ListTree(*iso)));
    }
}

TEST(CueSheetReader, PlainRawImageWithoutSheet) {
    for (const char* mode : {"mode1", "mode2"}) {
        SCOPED_TRACE(mode);
        Scratch s;
        MakeIso(s);
        // With no sheet to state the sector format, it has to be recognised from the image itself,
        // for both modes.
        ASSERT_TRUE(s.Run("python3 '" + kScript + "' cd.iso RAW.IMG " + mode));
        std::string why;
        const auto raw = OpenPath(s.Path("RAW.IMG"), why);
        ASSERT_NE(raw, nullptr) << why;
        const auto iso = OpenPath(s.Path("cd.iso"), why);
        EXPECT_EQ(Flat(ListTree(*raw)), Flat(ListTree(*iso)));
    }
}

// Sheets that must not be followed, each with the reason a drive's refusal shows.
TEST(CueSheetReader, RefusesHostileSheets) {
    Scratch s;
    MakeIso(s);
    // The copy in sub and the target of the link are good images, so those sheets can be refused
    // only for the path or the link and not for a missing or broken file.
    ASSERT_TRUE(s.Run("python3 '" + kScript +
                      "' cd.iso CD.BIN mode1 && mkdir sub && cp CD.BIN sub/ && "
                      "ln -s CD.BIN LINK.BIN && mkfifo PIPE.BIN"));
    // Device 1, 5 is the zero device on Linux. Making a node usually needs privileges, so a
    // failure here only drops that one case.
    const bool haveDevice = mknod(s.Path("DEV.BIN").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    const auto sheet = [](const std::string& file, const char* mode = "MODE1/2352") {
        return "FILE \"" + file + "\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n";
    };
    struct Refusal {
        std::string sheet, why;
    };
    // The two times fail at different stages: 00:99:00 is malformed because seconds end at 59,
    // while 99:00:00 is well formed but means sector 99 * 60 * 75 = 445500, far past the end of
    // CD.BIN. The last sheet calls the plain ISO raw, which only a look at the data itself can
    // reveal.
    std::vector<Refusal> refusals = {
        {sheet("MISSING.BIN"), "the CUE sheet's data file is missing: MISSING.BIN"},
        {sheet("../CD.BIN"), "the CUE sheet names a data file outside its own folder: ../CD.BIN"},
        {sheet("sub/CD.BIN"), "the CUE sheet names a data file outside its own folder: sub/CD.BIN"},
        {sheet("/etc/passwd"),
         "the CUE sheet names a data file outside its own folder: /etc/passwd"},
        {sheet("C:\\CDS\\CD.BIN"),
         "the CUE sheet names a data file outside its own folder: C:\\CDS\\CD.BIN"},
        {sheet("LINK.BIN"), "the CUE sheet's data file is a link: LINK.BIN"},
        {sheet("PIPE.BIN"), "the CUE sheet's data file is not a regular file: PIPE.BIN"},
        {sheet("CD.BIN", "AUDIO"),
         "the CUE sheet names no data track (MODE1/2352, MODE2/2352 or MODE1/2048)"},
        {"FILE CD.BIN BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:99:00\n",
         "the CUE sheet has a malformed INDEX: 00:99:00"},
        {"FILE CD.BIN BINARY\n TRACK 01 MODE1/2352\n INDEX 01 99:00:00\n",
         "the CUE sheet's data track starts past the end of CD.BIN"},
        {sheet("cd.iso"), "the data track does not start with a raw sector's sync pattern"},
    };
    if (haveDevice) {
        refusals.push_back(
            {sheet("DEV.BIN"), "the CUE sheet's data file is not a regular file: DEV.BIN"});
    } else {
        std::cout << "[ NOTICE ] no device node could be made: the device case is left out\n";
    }
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.sheet);
        s.File("BAD.CUE", r.sheet);
        std::string why;
        EXPECT_EQ(OpenPath(s.Path("BAD.CUE"), why), nullptr);
        // The whole text is compared, so a sheet refused for another reason than its own fails the
        // test.
        EXPECT_EQ(why, r.why);
    }
}

// A sheet whose own path is not given is not followed anywhere (not into the current folder).
TEST(CueSheetReader, SheetWithoutItsPathIsRefused) {
    Scratch s;
    s.File("CD.CUE", "FILE CD.BIN BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
    // The sheet is opened by its real path, but OpenImage is handed only the descriptor and no
    // path, so it cannot tell which folder CD.BIN should be looked for in.
    const int fd = img::OpenImageFile(s.Path("CD.CUE"));
    ASSERT_GE(fd, 0);
    std::string why;
    EXPECT_EQ(img::OpenImage(fd, "", why), nullptr);
    EXPECT_EQ(why, "the CUE sheet's own folder is not known");
    // After the refusal the descriptor is still the test's to close.
    close(fd);
}

TEST(CueSheetReader, ParsesTheFirstDataTrackOnly) {
    std::string why;
    const auto t = img::ParseCueSheet("FILE \"A B.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                      "TRACK 02 MODE2/2352\nINDEX 00 01:00:00\nINDEX 01 01:02:00\n"
                                      "TRACK 03 MODE1/2352\nINDEX 01 02:00:00\n",
                                      why);
    ASSERT_TRUE(t.has_value()) << why;
    EXPECT_EQ(t->file, "A B.BIN");
    EXPECT_EQ(t->mode, img::TrackMode::Mode2Raw);
    // The start comes from INDEX 01 at 01:02:00, which is 62 * 75 = 4650, and not from INDEX 00,
    // which would give 4500.
    EXPECT_EQ(t->firstSector, (60u + 2u) * 75u);
    // The track ends where the next one has its INDEX 01, at 02:00:00 or sector 9000. Track 03
    // holds data too but serves only as this bound.
    EXPECT_EQ(t->endSector, std::optional<std::uint64_t>(120u * 75u));
}

} // namespace
} // namespace imgtest
