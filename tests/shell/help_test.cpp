// The program's help: TQWFIND.HLP has a topic for every context number the program asks for,
// every link in it leads somewhere, and F1 opens the topic of the focused control in the
// help window, which keeps its keys to itself.
#include <fstream>
#include <iterator>

#include "platform/help/help.h"
#include "platform/help/help_file.h"
#include "platform/help/help_layout.h"
#include "tests/shell/harness.h"

namespace shelltest {
namespace {

using plat::help::Target;

std::shared_ptr<const plat::help::Document> ShippedHelp() {
    std::ifstream in(std::string(TQW_BINARY_DIR) + "/TQWFIND.HLP", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto read = plat::help::ReadHelpText(text);
    EXPECT_NE(read.document, nullptr) << read.problem << " at line " << read.line;
    return read.document;
}

std::string HelpTitle() {
    return plat::script::text(plat::HelpWindowControls().title);
}

TEST(ShippedHelpFile, HasEveryTopicTheProgramAsksForAndNoDeadLink) {
    const auto help = ShippedHelp();
    ASSERT_NE(help, nullptr);
    for (std::uint32_t number :
         {10001u, 10002u, 10003u, 10004u, 10005u, 11001u, 11002u, 11003u, 11004u}) {
        EXPECT_NE(help->find(Target{false, number}), nullptr) << number;
    }
    for (const auto& topic : help->topics) {
        EXPECT_FALSE(topic.blocks.empty()) << topic.title;
        for (const auto& block : topic.blocks) {
            if (block.kind == plat::help::BlockKind::Link) {
                EXPECT_NE(help->find(block.target), nullptr)
                    << topic.title << " links to " << block.target.number;
            }
        }
    }
    // Every topic is linked from somewhere, so a reader starting at the index reaches it.
    for (const auto& topic : help->topics) {
        bool linked = topic.id.index;
        for (const auto& other : help->topics) {
            for (const auto& block : other.blocks) {
                linked = linked || (block.kind == plat::help::BlockKind::Link &&
                                    block.target == topic.id && &other != &topic);
            }
        }
        EXPECT_TRUE(linked) << topic.title;
    }
}

class HelpTest : public ShellTest {};

struct FocusCase {
    int16_t control;
    const char* title;
};

class ContextHelpWindowTest : public ShellTest, public ::testing::WithParamInterface<FocusCase> {};

// F1 shows the focused control's topic from the file beside the program.
TEST_P(ContextHelpWindowTest, ShowsTheFocusedControlsTopic) {
    makeDrive('C');
    user.then([] {
        SetFocus(control(GetParam().control));
        plat::script::key(VK_F1);
    });
    user.then([] {
        ASSERT_NE(plat::HelpWindow(), 0);
        EXPECT_EQ(HelpTitle(), GetParam().title);
        EXPECT_EQ(plat::script::text(plat::HelpWindow()), "ZO'd Aroz Adizor Help");
        EXPECT_EQ(GetParent(plat::HelpWindow()), hwMainForm);
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(plat::HelpWindow(), 0); // it went with the main window
}

INSTANTIATE_TEST_SUITE_P(Controls, ContextHelpWindowTest,
                         ::testing::Values(FocusCase{IDC_SEARCHSPEC, "The Search For field"},
                                           FocusCase{IDC_ZIP, "The Archives check boxes"},
                                           FocusCase{IDC_DRIVELIST, "The Drives list"},
                                           FocusCase{IDC_PROGRESS, "The Progress switch"},
                                           FocusCase{IDC_FOUNDLIST, "The Found list"}),
                         [](const auto& testInfo) {
                             return "Control" + std::to_string(testInfo.param.control);
                         });

// Keys in the help window are the help window's: Alt+F4 and Esc close it, not the program,
// Shift+F1 is no Index command of the program, and the focus comes back to the search field.
TEST_F(HelpTest, TheHelpWindowKeepsItsKeysToItself) {
    makeDrive('C');
    user.then([] {
        spyOnMainWindow();
        SetFocus(control(IDC_SEARCHSPEC));
        EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Help", "Index"));
    });
    user.then([] {
        EXPECT_EQ(HelpTitle(), "Contents");
        EXPECT_EQ(plat::script::focus(), plat::HelpWindowControls().text);
        plat::script::key(VK_F1, plat::script::kShift);
        plat::script::key(VK_F4, plat::script::kAlt);
    });
    user.then([] {
        EXPECT_EQ(plat::HelpWindow(), 0);
        EXPECT_TRUE(IsWindow(hwMainForm));
        EXPECT_EQ(plat::script::focus(), control(IDC_SEARCHSPEC));
        EXPECT_EQ(commandIdsSeen(), (std::vector<WPARAM>{IDM_INDEX}));
        plat::script::key(VK_F1); // again, then Esc
    });
    user.then([] {
        EXPECT_EQ(HelpTitle(), "The Search For field");
        plat::script::key(VK_F1); // in the help window: help on help
    });
    user.then([] {
        EXPECT_EQ(HelpTitle(), "Using Help");
        plat::script::key(VK_ESCAPE);
    });
    user.then([] {
        EXPECT_EQ(plat::HelpWindow(), 0);
        EXPECT_EQ(commandIdsSeen(), (std::vector<WPARAM>{IDM_INDEX, IDM_CONTEXT}));
    });
    user.then(exitProgram);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(user.finished());
}

} // namespace
} // namespace shelltest
