// The help engine: the help file reader and its layout, and the help window that WinHelp
// opens, driven by the scripted user through the program's own message loop.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/help/help.h"
#include "platform/help/help_file.h"
#include "platform/help/help_layout.h"
#include "tests/support/param_names.h"
#include "tests/user/support.h"

namespace usertest {
namespace {

namespace fs = std::filesystem;
namespace script = plat::script;
using plat::help::ReadHelpText;

// Most of the tests below read this text, so its wording, order and blank lines are part of their
// expectations. The index links to 101, 102 and 999, and no topic 999 exists. Topic 101 has a
// single link, to 102, and topic 102 links back to the index.
constexpr const char* kGoodFile = R"(.helpfile 1
.title Test Help
; a comment
.index Contents
Pick a topic.
.link 101 First topic
.link 102 Second topic
.link 999 Nowhere

.topic 101 First topic
The first topic's text is long enough to wrap over several rows of the help window, so that
the layout is seen to wrap it at the width of the list.

.link 102 Second topic
.topic 102 Second topic
\.Second text.
  - an item that stands on its own line
    and goes on here
.link index Contents
)";

// ---- The reader -------------------------------------------------------------------------------

TEST(HelpFileReader, ReadsTopicsBlocksAndLinks) {
    const auto read = ReadHelpText(kGoodFile);
    // The reader answers with either a document or a problem and its line. This must be an ASSERT,
    // because the next line dereferences the document.
    ASSERT_NE(read.document, nullptr) << read.problem << " at line " << read.line;
    const auto& doc = *read.document;
    EXPECT_EQ(doc.title, "Test Help");
    ASSERT_EQ(doc.topics.size(), 3u);
    // A target is a flag for the index followed by a topic number: {true, 0} is the index, {false,
    // 101} is topic 101.
    const auto* index = doc.find({true, 0});
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->title, "Contents");
    // One paragraph and three links make four blocks. The last is the link to 999, which the
    // reader accepts although no such topic exists; the gap shows only when the link is followed.
    ASSERT_EQ(index->blocks.size(), 4u);
    EXPECT_EQ(index->blocks[1].kind, plat::help::BlockKind::Link);
    EXPECT_EQ(index->blocks[3].target, (plat::help::Target{false, 999}));
    const auto* first = doc.find({false, 101});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->blocks[0].text.find('\n'), std::string::npos); // the lines are joined
    // The blank line before .link in topic 101 is kept as a mark on the link block, not as a block
    // of its own.
    EXPECT_TRUE(first->blocks[1].gapBefore);
    const auto* second = doc.find({false, 102});
    ASSERT_NE(second, nullptr);
    // The file has "\.Second text.": the backslash lets a text line begin with a dot without being
    // read as a command, and is dropped from the text.
    EXPECT_EQ(second->blocks[0].text, ".Second text.");
    EXPECT_EQ(second->blocks[1].kind, plat::help::BlockKind::Line);
    // The two leading spaces become the indent and are taken off the text. The deeper line after
    // the item is joined to it with one space.
    EXPECT_EQ(second->blocks[1].indent, 2);
    EXPECT_EQ(second->blocks[1].text, "- an item that stands on its own line and goes on here");
    EXPECT_EQ(second->blocks[2].kind, plat::help::BlockKind::Link);
    EXPECT_EQ(doc.find({false, 103}), nullptr);
}

TEST(HelpFileReader, AcceptsCrLfLines) {
    std::string text = kGoodFile;
    // After the insert the same '\n' sits at at + 1, so the search resumes at at + 2. With "a\nb",
    // at is 1, the text becomes "a\r\nb" and the search goes on from 3. Resuming any earlier would
    // find the same '\n' again and never end.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, "\r");
    }
    const auto read = ReadHelpText(text);
    ASSERT_NE(read.document, nullptr) << read.problem;
    // The exact comparison also shows that no '\r' is left at the end of the title.
    EXPECT_EQ(read.document->find({false, 102})->title, "Second topic");
}

// A text the reader must refuse. The text is a std::string so that it can hold NUL bytes. The line
// is 0 when the fault belongs to the file as a whole, as with an empty file, a missing index or
// one that is too large.
struct BadFile {
    const char* name;
    std::string text;
    int line;
    const char* problem; // a part of the problem's text
};

class HelpFileRefusal : public ::testing::TestWithParam<BadFile> {};

// Only a part of the problem's text is compared, so its wording may change around that part, but
// the line number must match exactly.
TEST_P(HelpFileRefusal, NamesTheFaultAndItsLine) {
    const auto read = ReadHelpText(GetParam().text);
    EXPECT_EQ(read.document, nullptr);
    EXPECT_EQ(read.line, GetParam().line);
    EXPECT_NE(read.problem.find(GetParam().problem), std::string::npos) << read.problem;
}

// Texts with NUL bytes give their length, since a plain literal would end at the first NUL. In
// NulByte the two header lines take 12 and 9 bytes, so 24 ends just after "ab" and the NUL.
// NumberTooLarge is 2 to the power 32, one more than 32 bits can hold. TooLarge goes over the
// limit by the 21 bytes of its header lines.
INSTANTIATE_TEST_SUITE_P(
    Faults, HelpFileRefusal,
    ::testing::Values(
        BadFile{"Empty", "", 0, "empty"},
        BadFile{"NoSignature", "Some text\n.index A\n", 1, ".helpfile 1"},
        BadFile{"BinaryFile", std::string("?_\x03\0\x01\0", 6), 1, ".helpfile 1"},
        BadFile{"NoIndex", ".helpfile 1\n.topic 1 One\n", 0, "no index"},
        BadFile{"TextBeforeTopic", ".helpfile 1\nHello\n.index A\n", 2, "before the first"},
        BadFile{"LinkBeforeTopic", ".helpfile 1\n.link 1 A\n.index A\n", 2, "before the first"},
        BadFile{"TopicWithoutNumber", ".helpfile 1\n.index A\n.topic B\n", 3, "context number"},
        BadFile{"NumberTooLarge", ".helpfile 1\n.index A\n.topic 4294967296 B\n", 3,
                "context number"},
        BadFile{"NegativeNumber", ".helpfile 1\n.index A\n.topic -1 B\n", 3, "context number"},
        BadFile{"TopicWithoutTitle", ".helpfile 1\n.index A\n.topic 5\n", 3, "title"},
        BadFile{"TwoIndexes", ".helpfile 1\n.index A\n.index B\n", 3, "second index"},
        BadFile{"SameNumberTwice", ".helpfile 1\n.index A\n.topic 7 B\n.topic 7 C\n", 4,
                "topic 7 appears twice"},
        BadFile{"LinkWithoutText", ".helpfile 1\n.index A\n.link 7\n", 3, "a link needs"},
        BadFile{"LinkToAWord", ".helpfile 1\n.index A\n.link here Text\n", 3, "a link needs"},
        BadFile{"UnknownCommand", ".helpfile 1\n.index A\n.picture x\n", 3, "unknown command"},
        BadFile{"TitleAfterTopic", ".helpfile 1\n.index A\n.title T\n", 3, "before the first"},
        BadFile{"NulByte", std::string(".helpfile 1\n.index A\nab\0c\n", 24), 3, "control"},
        BadFile{"EscapeCode", ".helpfile 1\n.index A\nab\x1b[2Jc\n", 3, "control"},
        BadFile{"TooLarge",
                ".helpfile 1\n.index A\n" + std::string(plat::help::kMostFileBytes, 'x'), 0,
                "larger"}),
    testsupport::NameByNameField{});

// Cuts and flipped bytes all through a real file: the reader answers, and what it accepts
// lays out within the width asked for.
TEST(HelpFileReader, SurvivesCutAndDamagedFiles) {
    std::ifstream in(std::string(TQW_SOURCE_DIR) + "/resources/TQWFIND.HLP", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as an empty string, and both loops below would then test
    // next to nothing. This stops the test instead.
    ASSERT_GT(file.size(), 1000u);
    constexpr std::size_t kCutStep = 37;
    constexpr std::size_t kFlipStep = 29;
    constexpr int kColumns = 20;
    // Holds the reader to its promise for any input: a document, or a problem that is not empty.
    const auto answers = [](std::string_view text) {
        const auto read = ReadHelpText(text);
        EXPECT_TRUE(read.document != nullptr || !read.problem.empty());
        return read.document;
    };
    // The cuts start with the empty text. The bound is inclusive, so a file whose size is a
    // multiple of the step is also read whole: 1110 bytes would give 31 cuts, from 0 to 1110.
    for (std::size_t cut = 0; cut <= file.size(); cut += kCutStep) {
        answers(std::string_view(file).substr(0, cut));
    }
    for (std::size_t at = 0; at < file.size(); at += kFlipStep) {
        // A fresh copy each time keeps the damage to one byte per round.
        std::string damaged = file;
        // XOR with a value other than zero changes the byte whatever it was. As 0xA5 has its top
        // bit set, an ASCII byte leaves the ASCII range: '.' (0x2E) becomes 0x8B and a line feed
        // (0x0A) becomes 0xAF.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        const auto document = answers(damaged);
        // Refusing a damaged file is a valid answer, and then there is nothing to lay out.
        if (document == nullptr) {
            continue;
        }
        for (const auto& topic : document->topics) {
            for (const auto& row : plat::help::LayOutTopic(topic, kColumns)) {
                ASSERT_LE(row.text.size(), static_cast<std::size_t>(kColumns));
            }
        }
    }
}

// ---- The layout -------------------------------------------------------------------------------

TEST(HelpLayout, WrapsWordsAndCutsWhatIsWiderThanARow) {
    using plat::help::WrapWords;
    // A row takes words while they fit: "one two" is 7 characters and " three" would make 13.
    // "three four" is 10, one too many for 9, so each of the two gets its own row.
    EXPECT_EQ(WrapWords("one two three four", 9),
              (std::vector<std::string>{"one two", "three", "four"}));
    // Spaces at the ends are dropped and a run of them inside counts as one.
    EXPECT_EQ(WrapWords("  spaced    out  ", 20), (std::vector<std::string>{"spaced out"}));
    // A word of 12 letters is cut into pieces of 5, and its last piece is still an open row: "kl
    // xy" is exactly 5 and fits.
    EXPECT_EQ(WrapWords("abcdefghijkl xy", 5),
              (std::vector<std::string>{"abcde", "fghij", "kl xy"}));
    // Empty text gives no rows at all, not one empty row.
    EXPECT_TRUE(WrapWords("", 5).empty());
}

TEST(HelpLayout, LinksParagraphsGapsAndHangingItems) {
    const auto read = ReadHelpText(kGoodFile);
    ASSERT_NE(read.document, nullptr);
    const auto rows = plat::help::LayOutTopic(*read.document->find({false, 101}), 30);
    // The paragraph is 147 characters once joined, so it needs at least five rows of 30, before
    // the gap and the link are counted. The check also makes the index size() - 2 below valid.
    ASSERT_GE(rows.size(), 5u);
    for (const auto& row : rows) {
        EXPECT_LE(row.text.size(), 30u) << row.text;
    }
    EXPECT_EQ(rows[rows.size() - 2].text, ""); // the blank line before the link
    EXPECT_EQ(rows.back().text, "-> Second topic");
    // "-> Second topic" is 15 characters and fits in one row, so the last row is also the one
    // where the link starts.
    EXPECT_TRUE(rows.back().linkStart);
    ASSERT_TRUE(rows.back().link.has_value());
    EXPECT_EQ(rows.back().link->number, 102u);
    EXPECT_FALSE(rows.front().link.has_value());

    // At 20 columns the first row, "  - an item that", is 16 wide and " stands" would make 23. The
    // next starts under the item's text, 4 in (indent 2 plus "- "), and is 17 wide; " own" would
    // make 21.
    const auto items = plat::help::LayOutTopic(*read.document->find({false, 102}), 20);
    // "  - an item that stands on its own line": the item continues under its text.
    EXPECT_EQ(items[1].text, "  - an item that");
    EXPECT_EQ(items[2].text, "    stands on its");
}

// ---- The help window ----------------------------------------------------------------------------

class HelpWindowTest : public UserTest {
  protected:
    void SetUp() override {
        UserTest::SetUp();
        // mkdtemp replaces the X's in the string itself, so after the call the pattern holds the
        // real folder name. write() needs folder_, which is why the folder is made before the help
        // file.
        std::string pattern = (fs::temp_directory_path() / "tqw-help-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = write("TEST.HLP", kGoodFile);
        // As large as the program's main window, where the default screen leaves room beside it.
        main_ = CreateWindow("RECORDER", "Main", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 40, 40,
                             576, 410, 0, 0, kInstance, nullptr);
        // The focus starts on a child of the main window, so the tests can tell the caller from
        // its top-level window and can check that closing help returns the focus to this very
        // child.
        child_ = MakeChild(main_, 5, 0, 0, 50, 50);
        SetFocus(child_);
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = folder_ + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is returned. Binary mode writes the text byte for byte.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The handles are asked for anew on every call rather than kept, since the help window can
    // close while a script runs.
    static plat::HelpControls controls() { return plat::HelpWindowControls(); }
    static std::string title() { return script::text(controls().title); }
    static std::vector<std::string> rows() { return script::listItems(controls().text); }
    // Joins the rows with spaces, so that a phrase is found even when the wrap falls inside it:
    // "was not" and "found" on two rows still match "was not found".
    static std::string allRows() {
        std::string all;
        for (const std::string& row : rows()) {
            all += row + " ";
        }
        return all;
    }
    // Gives the first row with exactly this text, or -1 if there is none. Link rows carry the "->
    // " that the layout puts before them.
    static int16_t rowOf(const std::string& text) {
        const auto all = rows();
        const auto it = std::find(all.begin(), all.end(), text);
        return it == all.end() ? int16_t{-1} : static_cast<int16_t>(it - all.begin());
    }
    // Narrowed to 16 bits so that LB_ERR, the list's answer when nothing is selected, comes back
    // as -1.
    static int16_t selected() {
        return static_cast<int16_t>(SendMessage(controls().text, LB_GETCURSEL, 0, 0));
    }
    // The script's steps run in the program's loop; the loop ends when they run out.
    static void runSteps() { EXPECT_EQ(RunMainLoop(), script::kStarvedExitCode); }

    std::string folder_;
    std::string file_;
    HWND main_ = 0;
    HWND child_ = 0;
};

// The data is the topic number for HELP_CONTEXT and 0 for the other commands here. The title is
// that of the topic shown, not the window's caption.
struct CommandCase {
    const char* name;
    UINT command;
    DWORD data;
    const char* title;
};

// HelpWindowTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class HelpCommandTest : public HelpWindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(HelpCommandTest, OpensTheWindowBesideItsOwnerOnTheTopic) {
    EXPECT_TRUE(WinHelp(child_, file_.c_str(), GetParam().command, GetParam().data));
    const HWND help = plat::HelpWindow();
    ASSERT_NE(help, 0);
    EXPECT_EQ(title(), GetParam().title);
    // The caption is the .title of the program's file in all the cases, even for the help on help,
    // whose topic is not in that file.
    EXPECT_EQ(script::text(help), "Test Help");
    EXPECT_EQ(GetParent(help), main_); // owned by the caller's top-level window
    EXPECT_TRUE(script::isVisible(help));
    EXPECT_EQ(script::focus(), controls().text);
    EXPECT_FALSE(rows().empty());
    // The first topic shown has nothing before it to go back to.
    EXPECT_FALSE(script::isEnabled(controls().back));
    RECT mainRect{};
    RECT helpRect{};
    GetWindowRect(main_, &mainRect);
    GetWindowRect(help, &helpRect);
    // Beside means no overlap: the help window lies wholly to the right of the main window or
    // wholly to its left.
    EXPECT_TRUE(helpRect.left >= mainRect.right || helpRect.right <= mainRect.left);
    EXPECT_LE(helpRect.right, GetSystemMetrics(SM_CXSCREEN));
    // The display still hears of every call.
    ASSERT_EQ(script::helpCalls().size(), 1u);
    EXPECT_EQ(script::helpCalls()[0].command, GetParam().command);
    EXPECT_EQ(script::helpCalls()[0].data, GetParam().data);
}

// MissingNumber asks for a topic the file lacks. WinHelp still answers TRUE and opens the window,
// with a notice in place of the topic.
INSTANTIATE_TEST_SUITE_P(
    Commands, HelpCommandTest,
    ::testing::Values(CommandCase{"Context", HELP_CONTEXT, 101, "First topic"},
                      CommandCase{"Index", HELP_INDEX, 0, "Contents"},
                      CommandCase{"HelpOnHelp", HELP_HELPONHELP, 0, "Using Help"},
                      CommandCase{"MissingNumber", HELP_CONTEXT, 4242, "No help on this item"}),
    testsupport::NameByNameField{});

TEST_F(HelpWindowTest, RowsAreWrappedToTheListsWidthInBaseUnits) {
    WinHelp(main_, file_.c_str(), HELP_CONTEXT, 101);
    RECT client{};
    GetClientRect(controls().text, &client);
    // The client area starts at 0, so its right edge is its width. The low word of the base units
    // is the width of a character: a list 320 wide with units of 8 would have 40 columns.
    const auto columns = static_cast<std::size_t>(client.right / LOWORD(GetDialogBaseUnits()));
    ASSERT_GT(rows().size(), 2u);
    for (const std::string& row : rows()) {
        // Strictly less, so at least one column stays free at the end of each row.
        EXPECT_LT(row.size(), columns) << row;
    }
}

struct FileCase {
    const char* name;
    const char* text; // nullptr: no file at all
    const char* title;
    const char* says;
};

class HelpFileNoticeTest : public HelpWindowTest, public ::testing::WithParamInterface<FileCase> {};

// A missing or damaged file gives a notice in the help window for every command, Index
// included, and the program is told nothing else.
TEST_P(HelpFileNoticeTest, ShowsANotice) {
    // NONE.HLP is never written, and the folder is new for each test, so the path surely names no
    // file.
    const std::string path =
        GetParam().text != nullptr ? write("BAD.HLP", GetParam().text) : folder_ + "/NONE.HLP";
    for (UINT command : {HELP_CONTEXT, HELP_INDEX}) {
        EXPECT_TRUE(WinHelp(main_, path.c_str(), command, 101));
        EXPECT_EQ(title(), GetParam().title);
        EXPECT_NE(allRows().find(GetParam().says), std::string::npos) << allRows();
    }
    // Index on a notice turns to the same bad file again, so the same notice must come back and no
    // message box may appear.
    script::then([] { script::click(controls().index); });
    runSteps();
    EXPECT_EQ(title(), GetParam().title);
    EXPECT_TRUE(script::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, HelpFileNoticeTest,
    ::testing::Values(FileCase{"Missing", nullptr, "Help file not found", "was not found"},
                      FileCase{"NotAHelpFile", "MZ\x90\x01 binary", "Help file damaged",
                               "(line 1)"},
                      FileCase{"BrokenTopic", ".helpfile 1\n.index A\n.topic x\n",
                               "Help file damaged", "(line 3)"}),
    testsupport::NameByNameField{});

TEST_F(HelpWindowTest, AClickOnALinkOpensItsTopicAndBackReturns) {
    WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
    // rowOf runs inside the step, so it searches the rows shown at that moment. The result of the
    // click is checked in the next step, after the loop has gone on.
    script::then([] { script::clickListItem(controls().text, rowOf("-> Second topic")); });
    script::then([] {
        EXPECT_EQ(title(), "Second topic");
        EXPECT_TRUE(script::isEnabled(controls().back));
        script::click(controls().back);
    });
    script::then([] {
        EXPECT_EQ(title(), "Contents");
        EXPECT_EQ(selected(), rowOf("-> Second topic")); // as it was left
        EXPECT_FALSE(script::isEnabled(controls().back));
        EXPECT_EQ(script::focus(), controls().text); // the button gives the focus back
        script::clickListItem(controls().text, rowOf("Pick a topic.")); // no link: nothing
    });
    script::then([] { EXPECT_EQ(title(), "Contents"); });
    runSteps();
}

TEST_F(HelpWindowTest, ADoubleClickOpensOneLinkOnly) {
    WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
    // The first topic's link row sits where the index's First topic row was clicked.
    script::then([] { script::doubleClickListItem(controls().text, rowOf("-> First topic")); });
    // If the second press had counted as a click on the new topic, its link would have led on to
    // "Second topic". A single Back reaching Contents shows that only one move was recorded.
    script::then([] {
        EXPECT_EQ(title(), "First topic");
        script::click(controls().back);
    });
    script::then([] { EXPECT_EQ(title(), "Contents"); });
    runSteps();
}

TEST_F(HelpWindowTest, TabSelectsTheLinksAndEnterFollowsOne) {
    WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
    // Nothing is selected by a Tab until the first one, which takes the first link; the second Tab
    // takes the second link. Shift+Tab then goes one link back.
    script::then([] {
        script::key(VK_TAB);
        script::key(VK_TAB);
    });
    script::then([] {
        EXPECT_EQ(selected(), rowOf("-> Second topic"));
        script::key(VK_TAB, script::kShift);
    });
    script::then([] {
        EXPECT_EQ(selected(), rowOf("-> First topic"));
        script::key(VK_RETURN);
    });
    script::then([] {
        EXPECT_EQ(title(), "First topic");
        script::key(VK_TAB); // the only link, and round again to it
        script::key(VK_TAB);
        script::key(VK_RETURN);
    });
    script::then([] {
        EXPECT_EQ(title(), "Second topic");
        // The way back now holds Contents and First topic. B returns to First topic, and the
        // Backspace key in the next step does the same once more and reaches Contents.
        script::type("b"); // B is Back
    });
    script::then([] {
        EXPECT_EQ(title(), "First topic");
        script::key(VK_BACK);
    });
    script::then([] {
        EXPECT_EQ(title(), "Contents");
        script::type("i"); // I is Index
    });
    script::then([] { EXPECT_EQ(title(), "Contents"); });
    runSteps();
    EXPECT_EQ(GetWindowTextLength(child_), 0); // no character reached the program's window
}

// The help on help has links of its own; Index goes to the program's file all the same.
TEST_F(HelpWindowTest, HelpOnHelpLinksWithinItselfAndIndexLeavesIt) {
    WinHelp(main_, file_.c_str(), HELP_HELPONHELP, 0);
    script::then([] {
        script::key(VK_TAB);
        script::key(VK_RETURN);
    });
    script::then([] {
        EXPECT_EQ(title(), "Following links");
        script::click(controls().index);
    });
    script::then([] {
        EXPECT_EQ(title(), "Contents");
        // The title alone would not tell whose contents these are; the first row is the text of
        // the program's own file.
        EXPECT_EQ(rows()[0], "Pick a topic.");
    });
    runSteps();
}

TEST_F(HelpWindowTest, ALinkToAMissingTopicGivesANoticeAndBackReturns) {
    WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
    script::then([] { script::clickListItem(controls().text, rowOf("-> Nowhere")); });
    script::then([] {
        EXPECT_EQ(title(), "No help on this item");
        EXPECT_NE(allRows().find("no topic number 999"), std::string::npos) << allRows();
        // The notice takes its place in the way back like a topic, so one Back leaves it for the
        // index.
        script::click(controls().back);
    });
    script::then([] { EXPECT_EQ(title(), "Contents"); });
    runSteps();
}

// The topics shown are 102, the index and 101, and two Backs go through them in reverse. Back is
// disabled at the end only because the repeated request for 102 was not recorded; otherwise one
// more 102 would remain.
TEST_F(HelpWindowTest, IndexAndANewRequestKeepTheWayBack) {
    WinHelp(main_, file_.c_str(), HELP_CONTEXT, 102);
    WinHelp(main_, file_.c_str(), HELP_CONTEXT, 102); // the same again adds nothing
    script::then([] { script::click(controls().index); });
    script::then([this] {
        EXPECT_EQ(title(), "Contents");
        WinHelp(main_, file_.c_str(), HELP_CONTEXT, 101); // the window is open: one more
    });
    script::then([] {
        EXPECT_EQ(title(), "First topic");
        script::click(controls().back);
    });
    script::then([] {
        EXPECT_EQ(title(), "Contents");
        script::click(controls().back);
    });
    script::then([] {
        EXPECT_EQ(title(), "Second topic");
        EXPECT_FALSE(script::isEnabled(controls().back));
    });
    runSteps();
}

// One way of closing the window. It is a plain function pointer, which lambdas without captures
// convert to, so the path that HELP_QUIT needs is passed as an argument.
struct CloseCase {
    const char* name;
    void (*close)(const std::string& file);
};

class HelpCloseTest : public HelpWindowTest, public ::testing::WithParamInterface<CloseCase> {};

// However the window closes, the focus goes back to where it was, and the owner stays.
TEST_P(HelpCloseTest, ClosesAndGivesTheFocusBack) {
    WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
    // The focus must really have moved to the help window first, or finding it on the child later
    // would prove nothing.
    ASSERT_EQ(script::focus(), controls().text);
    script::then([this] { GetParam().close(file_); });
    script::then([this] {
        EXPECT_EQ(plat::HelpWindow(), 0);
        EXPECT_EQ(script::focus(), child_);
        EXPECT_TRUE(IsWindow(main_));
    });
    runSteps();
    // Alt+F4 and the system menu's Close must act on the help window alone, with no WM_CLOSE
    // reaching the main window.
    EXPECT_EQ(CountOf(WM_CLOSE, main_), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HelpCloseTest,
    ::testing::Values(CloseCase{"Esc", [](const std::string&) { script::key(VK_ESCAPE); }},
                      CloseCase{"AltF4",
                                [](const std::string&) { script::key(VK_F4, script::kAlt); }},
                      CloseCase{"SystemMenu",
                                [](const std::string&) {
                                    script::chooseSystemMenu(plat::HelpWindow(), SC_CLOSE);
                                }},
                      CloseCase{"HelpQuit",
                                [](const std::string& file) {
                                    // HELP_QUIT is sent with no window at all and still closes the
                                    // help window that main_ owns.
                                    EXPECT_TRUE(WinHelp(0, file.c_str(), HELP_QUIT, 0));
                                }}),
    testsupport::NameByNameField{});

// A modal box asks for help (as the information box does on F1): the help window works inside
// the box's loop, and closing it gives the focus back to the box's button.
const plat::DlgItemTemplate kBoxItems[] = {
    {"BUTTON", "OK", 300, 10, 10, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
// The box has one button, with the id 300. As the default button it answers Enter, and 300 is then
// what the box returns.
const plat::DlgTemplate kBoxes[] = {
    {"Box", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 80, 40, "Box", kBoxItems,
     std::size(kBoxItems)},
};
// Any command ends the box with its wParam, which for the button is its id. TRUE for WM_INITDIALOG
// lets the dialog put the focus on its first tab stop, the OK button.
BOOL EndOnCommand(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND) {
        EndDialog(hDlg, static_cast<int16_t>(wParam));
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(HelpWindowTest, WorksInsideAModalBoxAndGivesItsFocusBack) {
    plat::BindResources(kInstance, plat::ResourceSet{kBoxes, std::size(kBoxes), nullptr, 0, nullptr,
                                                     0, nullptr, 0});
    HWND button = 0;
    // The steps are queued before DialogBox, which does not return until the box ends, and are run
    // by the box's own loop, so runSteps is not needed. Capturing button by reference is sound
    // because the test's frame outlives them.
    script::then([&] {
        button = GetFocus();
        ASSERT_EQ(GetDlgCtrlID(button), 300);
        WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
        EXPECT_EQ(GetParent(plat::HelpWindow()), main_);
        // These keys must reach the help window. Had the box taken the Enter, it would have
        // pressed OK and ended the box early.
        script::key(VK_TAB);
        script::key(VK_RETURN);
    });
    script::then([&] {
        EXPECT_EQ(title(), "First topic");
        script::key(VK_ESCAPE);
    });
    script::then([&] {
        EXPECT_EQ(plat::HelpWindow(), 0);
        EXPECT_EQ(GetFocus(), button);
        script::key(VK_RETURN); // the box's own key again
    });
    // The 300 comes from the last step: with the focus back on OK, Enter sends its WM_COMMAND and
    // EndOnCommand passes the id on to EndDialog.
    EXPECT_EQ(DialogBox(kInstance, "Box", main_, ToFarProc(EndOnCommand)), 300);
}

TEST_F(HelpWindowTest, TheWindowGoesWithItsOwner) {
    WinHelp(main_, file_.c_str(), HELP_INDEX, 0);
    const HWND help = plat::HelpWindow();
    // Destroying a window destroys those it owns. HelpWindow() must then give 0 and not the dead
    // handle.
    DestroyWindow(main_);
    EXPECT_FALSE(IsWindow(help));
    EXPECT_EQ(plat::HelpWindow(), 0);
    EXPECT_TRUE(WinHelp(0, file_.c_str(), HELP_QUIT, 0)); // nothing left to close
}

TEST_F(HelpWindowTest, HelpFilesAreLookedForBesideTheProgramFirst) {
    const auto folders = plat::HelpFolders();
    ASSERT_EQ(folders.size(), 2u);
    // /proc/self/exe is Linux's link to the running program; canonical follows it to the real
    // file, whose folder is expected first.
    EXPECT_EQ(folders[0], fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(fs::path(folders[1]).filename(), "tqwfind");
    // An unknown command is refused with FALSE and opens nothing, unlike a missing topic or file,
    // which opens the window with a notice.
    EXPECT_FALSE(WinHelp(main_, file_.c_str(), 0x99, 0)); // no such command
    EXPECT_EQ(plat::HelpWindow(), 0);
}

} // namespace
} // namespace usertest
