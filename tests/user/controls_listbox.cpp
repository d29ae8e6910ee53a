// The list box: its selection rules, sorted insert, limits, scrolling, geometry and the
// observer of the command-line front end, by messages and by the scripted user.
#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/user/controls_harness.h"

namespace controls_test {
namespace {

constexpr int16_t kListId = 111;
constexpr int16_t kListWidth = 200;
// Eight whole rows when the list has no border. The top index and scrolling tests count on this
// number.
constexpr int16_t kListHeight = 8 * plat::user::kListItemHeight;
// The two kinds most tests use. Both notify; they differ in whether several lines can be selected,
// and so in which selection messages the list accepts.
constexpr DWORD kMulti = LBS_NOTIFY | LBS_MULTIPLESEL;
constexpr DWORD kSingle = LBS_NOTIFY;

// Shared by all the list tests. MakeList fills a list by messages alone, while SelItems and Lines
// read it back by messages and check the answers on the way, so a test that uses them also tests
// those messages.
class ListBoxTest : public ControlTest {
  protected:
    // Lines go in with LB_ADDSTRING, so they keep the order given unless the style has LBS_SORT.
    // Adding them sends no notes.
    HWND MakeList(DWORD style, const std::vector<std::string>& lines = {}) {
        HWND list = Make("LISTBOX", "", style, kListId, 10, 10, kListWidth, kListHeight);
        for (const std::string& line : lines) {
            SendMessage(list, LB_ADDSTRING, 0, Text(line.c_str()));
        }
        return list;
    }

    static std::vector<int16_t> SelItems(HWND list, WPARAM most) {
        // One element more than the list is told about, filled with a value that is no line
        // number. If the last one changes, the list wrote past the count it was given.
        std::vector<int16_t> out(most + 1, -7);
        LRESULT n = SendMessage(list, LB_GETSELITEMS, most, reinterpret_cast<LPARAM>(out.data()));
        EXPECT_LE(n, static_cast<LRESULT>(most));
        EXPECT_EQ(out[most], -7) << "wrote past the count given";
        // An error answer becomes an empty vector; a good one is cut to the number of lines the
        // list says it wrote.
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return out;
    }

    static std::vector<std::string> Lines(HWND list) {
        std::vector<std::string> lines;
        LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            auto index = static_cast<WPARAM>(i);
            LRESULT length = SendMessage(list, LB_GETTEXTLEN, index, 0);
            // LB_GETTEXTLEN leaves out the closing zero, hence the extra character. The x filling
            // means that the zero which ends the string has to come from LB_GETTEXT.
            std::vector<char> buffer(static_cast<size_t>(length) + 1, 'x');
            EXPECT_EQ(SendMessage(list, LB_GETTEXT, index, Text(buffer.data())), length);
            lines.emplace_back(buffer.data());
        }
        return lines;
    }
};

const std::vector<std::string> kFive = {"a", "b", "c", "d", "e"};

// A message to the list, and the answer it must give.
struct Send {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
};

struct SelectionCase {
    const char* name;
    DWORD style;
    std::vector<std::string> lines;
    std::vector<Send> sends;
    // Checked against the list line by line with LB_GETSEL, which works for both kinds of list.
    std::vector<int16_t> selected; // every selected line afterwards, ascending
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
    *out << c.name;
}

// -1 in the low 16 bits. Depending on the message it means no line, the end of the list or before
// the first line.
constexpr WPARAM kMinusOne = 0xFFFF;

const SelectionCase kSelectionCases[] = {
    {"SetSelOnAndOff",
     kMulti,
     kFive,
     {{LB_SETSEL, TRUE, 1, LB_OKAY},
      {LB_SETSEL, TRUE, 3, LB_OKAY},
      {LB_SETSEL, FALSE, 1, LB_OKAY},
      {LB_GETSEL, 3, 0, 1},
      {LB_GETSEL, 1, 0, 0},
      {LB_GETSEL, 5, 0, LB_ERR},
      {LB_GETSEL, kMinusOne, 0, LB_ERR},
      {LB_SETSEL, TRUE, 5, LB_ERR},
      {LB_GETSELCOUNT, 0, 0, 1}},
     {3}},
    {"SetSelMinusOneIsAll",
     kMulti,
     kFive,
     {{LB_SETSEL, TRUE, -1, LB_OKAY}, {LB_GETSELCOUNT, 0, 0, 5}, {LB_SETSEL, FALSE, 2, LB_OKAY}},
     {0, 1, 3, 4}},
    {"SetSelMinusOneInLowWordOnly",
     kMulti,
     kFive,
     {{LB_SETSEL, TRUE, MAKELPARAM(0xFFFF, 0), LB_OKAY}},
     {0, 1, 2, 3, 4}},
    {"SelItemRange",
     kMulti,
     kFive,
     {{LB_SELITEMRANGE, TRUE, MAKELPARAM(1, 3), LB_OKAY},
      {LB_SELITEMRANGE, FALSE, MAKELPARAM(2, 2), LB_OKAY}},
     {1, 3}},
    {"SelItemRangeClampedToList",
     kMulti,
     kFive,
     {{LB_SELITEMRANGE, TRUE, MAKELPARAM(3, 0xFFFF), LB_OKAY}},
     {3, 4}},
    {"SelectAllOfEmptyList",
     kMulti,
     {},
     {{LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 0xFFFF), LB_OKAY}, {LB_GETSELCOUNT, 0, 0, 0}},
     {}},
    {"SelectAllKeepsNothingOut",
     kMulti,
     kFive,
     {{LB_SETSEL, TRUE, 2, LB_OKAY}, {LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 4), LB_OKAY}},
     {0, 1, 2, 3, 4}},
    {"SelItemRangeBackwards",
     kMulti,
     kFive,
     {{LB_SELITEMRANGE, TRUE, MAKELPARAM(3, 1), LB_OKAY}},
     {1, 2, 3}},
    {"SingleRefusesMultipleMessages",
     kSingle,
     kFive,
     {{LB_SETSEL, TRUE, 1, LB_ERR},
      {LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 4), LB_ERR},
      {LB_GETSELCOUNT, 0, 0, LB_ERR},
      {LB_GETCURSEL, 0, 0, LB_ERR}},
     {}},
    {"SingleSetCurSel",
     kSingle,
     kFive,
     {{LB_SETCURSEL, 2, 0, 2},
      {LB_SETCURSEL, 4, 0, 4},
      {LB_GETCURSEL, 0, 0, 4},
      {LB_GETSEL, 4, 0, 1},
      {LB_GETSEL, 2, 0, 0},
      {LB_SETCURSEL, 5, 0, LB_ERR}},
     {4}},
    {"SingleSetCurSelMinusOneClears",
     kSingle,
     kFive,
     {{LB_SETCURSEL, 2, 0, 2}, {LB_SETCURSEL, kMinusOne, 0, LB_ERR}, {LB_GETCURSEL, 0, 0, LB_ERR}},
     {}},
    {"MultipleRefusesSetCurSel", kMulti, kFive, {{LB_SETCURSEL, 1, 0, LB_ERR}}, {}},
    {"DeleteMovesSelectionWithItsLine",
     kSingle,
     kFive,
     {{LB_SETCURSEL, 3, 0, 3},
      {LB_DELETESTRING, 1, 0, 4},
      {LB_GETCURSEL, 0, 0, 2},
      {LB_DELETESTRING, 2, 0, 3},
      {LB_GETCURSEL, 0, 0, LB_ERR},
      {LB_DELETESTRING, 3, 0, LB_ERR}},
     {}},
    {"InsertMovesSelectionWithItsLine",
     kMulti,
     kFive,
     {{LB_SETSEL, TRUE, 1, LB_OKAY},
      {LB_INSERTSTRING, 0, Text("z"), 0},
      {LB_INSERTSTRING, kMinusOne, Text("y"), 6},
      {LB_INSERTSTRING, 8, Text("x"), LB_ERR}},
     {2}},
    {"ResetContentDropsSelection",
     kMulti,
     kFive,
     {{LB_SETSEL, TRUE, -1, LB_OKAY}, {LB_RESETCONTENT, 0, 0, LB_OKAY}, {LB_GETCOUNT, 0, 0, 0}},
     {}},
};

class ListBoxSelection : public ListBoxTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(ListBoxSelection, AnswersAndEndsWithSelection) {
    const SelectionCase& c = GetParam();
    HWND list = MakeList(c.style, c.lines);
    // By index, so that a wrong answer can be reported with its place in the case.
    for (size_t i = 0; i < c.sends.size(); ++i) {
        const Send& s = c.sends[i];
        EXPECT_EQ(SendMessage(list, s.msg, s.wParam, s.lParam), s.answer) << "send " << i;
    }
    std::vector<int16_t> selected;
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Above 0, not just non-zero: LB_ERR is negative and would otherwise count as selected.
        if (SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) {
            selected.push_back(static_cast<int16_t>(i));
        }
    }
    EXPECT_EQ(selected, c.selected);
    // Adding, selecting and deleting by message are all silent. LBN_SELCHANGE is for what the user
    // does.
    EXPECT_TRUE(Heard().empty()) << "messages from the program notify nobody";
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBoxSelection, ::testing::ValuesIn(kSelectionCases),
                         testsupport::NameByNameField{});

TEST_F(ListBoxTest, GetSelItemsIsAscendingAndBounded) {
    HWND list = MakeList(kMulti, {"a", "b", "c", "d", "e", "f"});
    // Selected out of order, so that an ascending answer cannot simply be the order of the calls.
    for (int16_t i : {4, 0, 2, 5}) {
        SendMessage(list, LB_SETSEL, TRUE, i);
    }
    // Asked for more than there are, for fewer and for none: the answer is the smaller of the two
    // counts, taken from the top of the list.
    EXPECT_EQ(SelItems(list, 26), (std::vector<int16_t>{0, 2, 4, 5}));
    EXPECT_EQ(SelItems(list, 2), (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(SelItems(list, 0), (std::vector<int16_t>{}));
    // With nowhere to write, the message fails although lines are selected.
    EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 5, 0), LB_ERR);
}

struct SortCase {
    const char* name;
    DWORD style;
    std::vector<std::string> added;
    // Where each line stood when it was added; later lines may push it down.
    std::vector<LRESULT> answers;
    std::vector<std::string> lines;
};

void PrintTo(const SortCase& c, std::ostream* out) {
    *out << c.name;
}

// Equal lines keep the order they were added in: the second "alpha" answers 1 because it goes
// behind "Alpha" at 0. For "abc", "ab", "ABCD", "b" the shorter "ab" goes in front at 0, "ABCD"
// behind "abc" at 2 and "b" last at 3. The final order alone would not show such a position, so
// both are compared.
const SortCase kSortCases[] = {
    {"WithoutRegardToCase",
     LBS_SORT,
     {"delta", "Alpha", "charlie", "bravo", "alpha"},
     {0, 0, 1, 1, 1},
     {"Alpha", "alpha", "bravo", "charlie", "delta"}},
    {"DriveEntries",
     LBS_SORT | LBS_MULTIPLESEL,
     {"[-d-]", "[-a-]", "[-c-]"},
     {0, 0, 1},
     {"[-a-]", "[-c-]", "[-d-]"}},
    {"PrefixBeforeLonger",
     LBS_SORT,
     {"abc", "ab", "ABCD", "b"},
     {0, 0, 2, 3},
     {"ab", "abc", "ABCD", "b"}},
    {"UnsortedKeepsOrderAdded",
     0,
     {"c:\\z", "c:\\a", "B found in C:\\X.ZIP"},
     {0, 1, 2},
     {"c:\\z", "c:\\a", "B found in C:\\X.ZIP"}},
};

class ListBoxSort : public ListBoxTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(ListBoxSort, AddStringAnswersWhereTheLineWent) {
    const SortCase& c = GetParam();
    // Made empty, because MakeList would throw away the answers this test is about.
    HWND list = MakeList(c.style);
    std::vector<LRESULT> answers;
    for (const std::string& line : c.added) {
        answers.push_back(SendMessage(list, LB_ADDSTRING, 0, Text(line.c_str())));
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(Lines(list), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBoxSort, ::testing::ValuesIn(kSortCases),
                         testsupport::NameByNameField{});

TEST_F(ListBoxTest, TextIsGivenBackAsAdded) {
    HWND list = MakeList(kMulti | LBS_USETABSTOPS);
    // Long enough that a short fixed line buffer would cut it.
    const std::string longLine(255, 'L');
    const int16_t stops[] = {40, 80};
    EXPECT_EQ(SendMessage(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)), TRUE);
    // Tab stops change only how a line is drawn; the tab comes back as one character.
    SendMessage(list, LB_ADDSTRING, 0, Text("name\tsize"));
    SendMessage(list, LB_ADDSTRING, 0, Text(longLine.c_str()));
    SendMessage(list, LB_ADDSTRING, 0, Text(""));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"name\tsize", longLine, ""}));
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 1, 0), 255);
    char buffer[8] = "unused";
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, 3, Text(buffer)), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, kMinusOne, Text(buffer)), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 3, 0), LB_ERR);
    EXPECT_STREQ(buffer, "unused");
}

TEST_F(ListBoxTest, FindStringAndItemData) {
    HWND list = MakeList(kSingle, {"[-a-]", "[-c-]", "apple", "Cherry"});
    // The search starts with the line after the one given, so -1 starts at the first. It ignores
    // case and matches the beginning of a line: "CH" finds "Cherry" at 3.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, kMinusOne, Text("CH")), 3);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, kMinusOne, Text("[-c")), 1);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 2, Text("[")), 0) << "goes round past the end";
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, kMinusOne, Text("zz")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 2, 0x1234), LB_OKAY);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 0x1234);
    // A line whose data was never set answers 0, so 0 cannot be told from data that was set to 0.
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 0);
    EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 4, 1), LB_ERR);
}

TEST_F(ListBoxTest, FullListRefusesWithErrSpace) {
    HWND list = MakeList(kMulti);
    // Holds the answer to the final add. The right one is the last index, which shows that no add
    // on the way was refused.
    LRESULT last = LB_ERR;
    for (int i = 0; i < kListBoxMaxLines; ++i) {
        last = SendMessage(list, LB_ADDSTRING, 0, Text("C:\\DOS\\COMMAND.COM"));
    }
    EXPECT_EQ(last, kListBoxMaxLines - 1);
    // A full list has an answer of its own, apart from the LB_ERR given for a bad index, and it
    // applies to adding and inserting alike.
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, Text("one too many")), LB_ERRSPACE);
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, Text("one too many")), LB_ERRSPACE);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), kListBoxMaxLines);
    // Selects up to the very last line, so the selection and the top index are tried at the
    // largest index a list can have.
    SendMessage(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, kListBoxMaxLines - 1));
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), kListBoxMaxLines);
    EXPECT_EQ(SendMessage(list, LB_SETTOPINDEX, kListBoxMaxLines - 1, 0), LB_OKAY);
    // Deleting answers the number of lines left, which is also the index the next added line gets.
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), kListBoxMaxLines - 1);
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, Text("room again")), kListBoxMaxLines - 1);
}

TEST_F(ListBoxTest, FullSortedListRefusesToo) {
    HWND list = MakeList(LBS_SORT);
    for (int i = 0; i < kListBoxMaxLines; ++i) {
        // LB_INSERTSTRING puts the line where it is told and does not sort, even in a sorted list.
        // Only the LB_ADDSTRING below goes the sorting way, and it must refuse too.
        SendMessage(list, LB_INSERTSTRING, kMinusOne, Text("x"));
    }
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, Text("a")), LB_ERRSPACE);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), kListBoxMaxLines);
}

struct TopIndexCase {
    const char* name;
    int lines;
    // All sent to one list, so a refused index can be seen to leave the one accepted before it.
    std::vector<WPARAM> tops; // sent in order
    std::vector<LRESULT> answers;
    LRESULT topAfter;
};

void PrintTo(const TopIndexCase& c, std::ostream* out) {
    *out << c.name;
}

// The Found list scrolls with the low 16 bits of (index - rows): negative while it is short.
constexpr WPARAM Low16(int value) {
    return static_cast<WPARAM>(value & 0xFFFF);
}

// Each refused index leaves the top where it was: 7 stays after -5, and 4 stays after 20 and
// 32767. With 20 lines, 19 is accepted although the rows below it stay blank, so the top is not
// held back to keep the list full. An empty list refuses even 0.
const TopIndexCase kTopIndexCases[] = {
    {"InRange", 20, {5, 19, 0}, {LB_OKAY, LB_OKAY, LB_OKAY}, 0},
    {"NegativeRefused", 20, {7, Low16(3 - 8)}, {LB_OKAY, LB_ERR}, 7},
    {"MostNegativeRefused", 20, {Low16(-32768)}, {LB_ERR}, 0},
    {"PastTheEndRefused", 20, {4, 20, 32767}, {LB_OKAY, LB_ERR, LB_ERR}, 4},
    {"EmptyListRefusesZero", 0, {0}, {LB_ERR}, 0},
};

class ListBoxTopIndex : public ListBoxTest, public ::testing::WithParamInterface<TopIndexCase> {};

TEST_P(ListBoxTopIndex, RefusesNoLineAndChangesNothing) {
    const TopIndexCase& c = GetParam();
    HWND list = MakeList(kMulti);
    for (int i = 0; i < c.lines; ++i) {
        // The text lives only until the call returns, so the list must have its own copy by then.
        SendMessage(list, LB_ADDSTRING, 0, Text(std::to_string(i).c_str()));
    }
    std::vector<LRESULT> answers;
    for (WPARAM top : c.tops) {
        answers.push_back(SendMessage(list, LB_SETTOPINDEX, top, 0));
    }
    EXPECT_EQ(answers, c.answers);
    // Read after all the sends, so it also shows that a refused one did not move the list.
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), c.topAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBoxTopIndex, ::testing::ValuesIn(kTopIndexCases),
                         testsupport::NameByNameField{});

TEST_F(ListBoxTest, ItemRectOfEmptyListIsOneRow) {
    HWND list = MakeList(kMulti);
    RECT client{};
    GetClientRect(list, &client);
    // Starts with values that differ from the right ones, so the zeros below must have been
    // written.
    RECT item{1, 2, 3, 4};
    // Index 0 has a rectangle even without a line: the place where the first would be, one row
    // high and as wide as the client area. Any other index is refused.
    ASSERT_NE(SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    EXPECT_EQ(item.left, 0);
    EXPECT_EQ(item.top, 0);
    EXPECT_EQ(item.right, client.right);
    EXPECT_EQ(item.bottom - item.top, plat::user::kListItemHeight);
    EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, kMinusOne, reinterpret_cast<LPARAM>(&item)),
              LB_ERR);
}

TEST_F(ListBoxTest, ItemRectCountsFromTopIndex) {
    HWND list = MakeList(kMulti, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    SendMessage(list, LB_SETTOPINDEX, 2, 0);
    RECT item{};
    ASSERT_NE(SendMessage(list, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    EXPECT_EQ(item.top, 3 * plat::user::kListItemHeight);
    EXPECT_EQ(item.bottom, 4 * plat::user::kListItemHeight);
    ASSERT_NE(SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    // A line scrolled out above still has a rectangle, with a negative top. Only an index that is
    // no line is an error.
    EXPECT_EQ(item.top, -2 * plat::user::kListItemHeight);
    EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&item)), LB_ERR);
}

TEST_F(ListBoxTest, BorderedClientIsOnePixelInside) {
    HWND list = MakeList(kMulti | WS_BORDER);
    RECT client{};
    GetClientRect(list, &client);
    // One pixel for the border on each side, so two off the width and two off the height.
    EXPECT_EQ(client.right, kListWidth - 2);
    EXPECT_EQ(client.bottom, kListHeight - 2);
    RECT item{};
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // The line's rectangle is measured inside the border and not over the whole window.
    EXPECT_EQ(item.right, kListWidth - 2);
}

// ---- The observer ---------------------------------------------------------------------------

TEST_F(ListBoxTest, ObservedLinesAreNotKeptAndHaveNoLimit) {
    HWND list = MakeList(kMulti);
    std::vector<std::string> seen;
    plat::ObserveListBox(
        list, [&seen](const char* text) { seen.emplace_back(text); }, plat::ListItems::Drop);
    // Goes past the limit of an ordinary list, which would refuse the last ten.
    constexpr int kMany = kListBoxMaxLines + 10;
    bool rising = true;
    for (int i = 0; i < kMany; ++i) {
        // Each answer must be the index the line would have had. After a first wrong answer
        // nothing more is sent, so the size check below fails as well.
        rising = rising && SendMessage(list, LB_ADDSTRING, 0, Text(std::to_string(i).c_str())) == i;
    }
    EXPECT_TRUE(rising);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kMany));
    EXPECT_EQ(seen.front(), "0");
    EXPECT_EQ(seen.back(), std::to_string(kMany - 1));
    // The count goes on although no line can be read back, so a program that counts its lines sees
    // what it expects.
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), kMany);
    char buffer[16] = "";
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, 0, Text(buffer)), LB_ERR) << "nothing is kept";
    EXPECT_EQ(SendMessage(list, LB_RESETCONTENT, 0, 0), LB_OKAY);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    // The reset starts the numbering over and lets further lines in.
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, Text("again")), 0);
}

TEST_F(ListBoxTest, ObserverWithKeptLinesSeesOnlyWhatWentIn) {
    HWND list = MakeList(kMulti);
    std::vector<std::string> seen;
    plat::ObserveListBox(
        list, [&seen](const char* text) { seen.emplace_back(text); }, plat::ListItems::Keep);
    for (int i = 0; i < kListBoxMaxLines; ++i) {
        SendMessage(list, LB_ADDSTRING, 0, Text("kept"));
    }
    // The list is full and keeps its lines, so the usual limit holds. The refused line must not
    // reach the observer either, which the size and the last entry of seen show.
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, Text("refused")), LB_ERRSPACE);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kListBoxMaxLines));
    EXPECT_EQ(seen.back(), "kept");
    EXPECT_EQ(Lines(list).back(), "kept");
}

TEST_F(ListBoxTest, ObserverMaySendToTheList) {
    HWND list = MakeList(kMulti);
    std::vector<LRESULT> counts;
    plat::ObserveListBox(
        list, [&](const char*) { counts.push_back(SendMessage(list, LB_GETCOUNT, 0, 0)); },
        plat::ListItems::Keep);
    SendMessage(list, LB_ADDSTRING, 0, Text("one"));
    SendMessage(list, LB_ADDSTRING, 0, Text("two"));
    EXPECT_EQ(counts, (std::vector<LRESULT>{1, 2}));
}

// An observer that sets another in its place, or destroys its list, goes on running to its
// end with what it captured (the sanitize build sees any use of a freed observer).
TEST_F(ListBoxTest, ObserverMayReplaceItselfOrDestroyItsList) {
    // Both acts happen while the observer is running and would take away the function object being
    // called, so the list box has to keep that object alive until the call returns.
    enum class Act { Replace, Destroy };
    for (const plat::ListItems items : {plat::ListItems::Keep, plat::ListItems::Drop}) {
        for (const Act act : {Act::Replace, Act::Destroy}) {
            SCOPED_TRACE(testing::Message() << "drop " << (items == plat::ListItems::Drop)
                                            << ", destroy " << (act == Act::Destroy));
            // A new list for each pairing, since one of the acts destroys it.
            HWND list = MakeList(kMulti);
            std::vector<std::string> seen;
            // 64 characters are more than common string types hold inside the object, so reading
            // tag late touches memory that belongs to the observer.
            const std::string tag(64, 'x'); // on the heap, inside the first observer
            plat::ObserveListBox(
                list,
                [&seen, &list, act, items, tag](const char* text) {
                    if (act == Act::Replace) {
                        plat::ObserveListBox(
                            list, [&seen](const char* t) { seen.emplace_back(t); }, items);
                    } else {
                        DestroyWindow(list);
                    }
                    // Uses what was captured after the observer has been replaced or its list
                    // destroyed; this is the line the test is for.
                    seen.push_back(tag + text);
                },
                items);
            SendMessage(list, LB_ADDSTRING, 0, Text("first"));
            SendMessage(list, LB_ADDSTRING, 0, Text("second"));
            // The new observer hears only the line after the one during which it was set. In the
            // destroy case the second message goes to a window that is gone, so nothing is added.
            const std::vector<std::string> expected =
                act == Act::Replace ? std::vector<std::string>{tag + "first", "second"}
                                    : std::vector<std::string>{tag + "first"};
            EXPECT_EQ(seen, expected);
            EXPECT_EQ(IsWindow(list) != FALSE, act == Act::Replace);
        }
    }
}

// ---- The user ---------------------------------------------------------------------------------

struct ClickCase {
    const char* name;
    DWORD style;
    std::vector<int16_t> clicks;       // lines clicked, in order
    // Carried out after all the single clicks, so a line may already be selected when its
    // double-click comes.
    std::vector<int16_t> doubleClicks; // then lines double-clicked
    std::vector<int16_t> selected;
    std::vector<WORD> notes;
};

void PrintTo(const ClickCase& c, std::ostream* out) {
    *out << c.name;
}

// In a multiple list a double-click leaves its line selected, with LBN_DBLCLK last. On a selected
// line the two presses turn it off and on again, two LBN_SELCHANGE; on an unselected one there is
// a single change. In a single list, clicking the selected line again changes nothing and tells
// nothing, so the clicks 1, 3, 3 give two notes. Without LBS_NOTIFY the selection still works, in
// silence.
const ClickCase kClickCases[] = {
    {"MultipleToggles", kMulti, {1, 3, 1}, {}, {3}, {LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}},
    {"MultipleDoubleClickTogglesTwiceThenTells",
     kMulti,
     {2},
     {2},
     {2},
     {LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK}},
    {"MultipleDoubleClickOnUnselectedLineSelectsItThenTells",
     kMulti,
     {},
     {2},
     {2},
     {LBN_SELCHANGE, LBN_DBLCLK}},
    {"MultipleDoubleClickKeepsOtherLines",
     kMulti,
     {0},
     {3},
     {0, 3},
     {LBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK}},
    {"SingleSelectsOne", kSingle, {1, 3, 3}, {}, {3}, {LBN_SELCHANGE, LBN_SELCHANGE}},
    {"SingleDoubleClick", kSingle, {}, {4}, {4}, {LBN_SELCHANGE, LBN_DBLCLK}},
    {"WithoutNotifyTellsNothing", LBS_MULTIPLESEL, {0, 4}, {4}, {0, 4}, {}},
};

class ListBoxClicks : public ListBoxTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ListBoxClicks, SelectAndNotify) {
    const ClickCase& c = GetParam();
    HWND list = MakeList(c.style, kFive);
    std::vector<plat::script::Step> steps;
    for (int16_t line : c.clicks) {
        // Copies the line number into the step, because the steps run after this loop has ended.
        steps.emplace_back([list, line] { plat::script::clickListItem(list, line); });
    }
    for (int16_t line : c.doubleClicks) {
        steps.emplace_back([list, line] { plat::script::doubleClickListItem(list, line); });
    }
    RunScript(std::move(steps));
    // Read through the script, since a case of either kind ends in the same list of line numbers.
    EXPECT_EQ(plat::script::listSelection(list), c.selected);
    std::vector<Note> expected;
    for (WORD code : c.notes) {
        expected.push_back(Note{kListId, code});
    }
    EXPECT_EQ(Heard(), expected);
    EXPECT_EQ(GetFocus(), list) << "a click gives the list the focus";
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBoxClicks, ::testing::ValuesIn(kClickCases),
                         testsupport::NameByNameField{});

TEST_F(ListBoxTest, ClickBelowTheLastLineSelectsNothing) {
    HWND list = MakeList(kMulti, {"only"});
    // The point lies in row 3 of a list with one line: inside the window but on no line.
    RunScript({[list] { plat::script::clickAt(list, 5, 3 * plat::user::kListItemHeight); }});
    EXPECT_TRUE(plat::script::listSelection(list).empty());
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ListBoxTest, ClickCountsRowsFromTheTopIndex) {
    HWND list = MakeList(kMulti, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
    SendMessage(list, LB_SETTOPINDEX, 3, 0);
    RunScript({[list] { plat::script::clickListItem(list, 5); }});
    EXPECT_EQ(plat::script::listSelection(list), (std::vector<int16_t>{5}));
}

struct KeyCase {
    const char* name;
    DWORD style;
    std::vector<WORD> keys;
    std::vector<int16_t> selected;
    // Counts the keys that changed the selection, not the keys pressed.
    size_t selChanges; // LBN_SELCHANGE notes
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

const KeyCase kKeyCases[] = {
    {"MultipleArrowsMoveOnlyTheFrame", kMulti, {VK_DOWN, VK_DOWN}, {}, 0},
    {"MultipleSpaceTogglesFrameLine",
     kMulti,
     {VK_DOWN, VK_DOWN, VK_SPACE, VK_END, VK_SPACE},
     {2, 4},
     2},
    {"MultipleSpaceTwiceUndoes", kMulti, {VK_SPACE, VK_SPACE}, {}, 2},
    {"SingleFirstKeySelectsFrameLine", kSingle, {VK_DOWN}, {0}, 1},
    {"SingleArrowsMoveSelection", kSingle, {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}, {1}, 4},
    {"SingleEndAndHome", kSingle, {VK_END, VK_HOME}, {0}, 2},
    {"SingleStopsAtTheEnds", kSingle, {VK_HOME, VK_UP, VK_UP}, {0}, 1},
};

class ListBoxKeys : public ListBoxTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ListBoxKeys, MoveAndSelect) {
    const KeyCase& c = GetParam();
    HWND list = MakeList(c.style, kFive);
    // The list sends no note when it gets the focus, so Heard() need not be cleared here.
    SetFocus(list);
    std::vector<plat::script::Step> steps;
    for (WORD vk : c.keys) {
        steps.emplace_back([vk] { plat::script::key(vk); });
    }
    RunScript(std::move(steps));
    EXPECT_EQ(plat::script::listSelection(list), c.selected);
    EXPECT_EQ(Heard(), std::vector<Note>(c.selChanges, Note{kListId, LBN_SELCHANGE}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBoxKeys, ::testing::ValuesIn(kKeyCases),
                         testsupport::NameByNameField{});

TEST_F(ListBoxTest, KeysScrollTheFrameLineIntoView) {
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) {
        lines.push_back(std::to_string(i));
    }
    HWND list = MakeList(kSingle, lines);
    SetFocus(list);
    RunScript({[] { plat::script::key(VK_END); }});
    LRESULT rows = kListHeight / plat::user::kListItemHeight;
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 30 - rows);
    RunScript({[] { plat::script::key(VK_HOME); }});
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListBoxTest, AsksForArrowsAndCharacters) {
    HWND list = MakeList(kMulti);
    // Arrows and characters are what let the list keep Down and Space inside a dialog.
    // DLGC_HASSETSEL is missing because there is no text to select.
    EXPECT_EQ(SendMessage(list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

} // namespace
} // namespace controls_test
