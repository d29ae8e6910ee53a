// The built-in page is written in the help file format and read by the same reader, so it
// is laid out, linked and followed exactly as a file's topics are.
#include "platform/help/help_pages.h"

namespace plat::help {
namespace {

// The text starts right after the opening parenthesis because .helpfile must be on the first line.
// The numbers in .link lines must match the .topic lines here, and the keys in topic 3 must stay
// in step with TakeKeyDown and TakeCharacter in help_window.cpp.
constexpr const char* kHelpOnHelp = R"(.helpfile 1
.title Using Help
.index Using Help
The help window shows one topic at a time: its title at the top and its text below. A row that begins with -> is a link to another topic.

.link 1 Following links
.link 2 Going back and the index
.link 3 Keys in the help window

.topic 1 Following links
Click a link to open its topic. From the keyboard, press Tab until the link is selected (Shift+Tab goes to the link before), then press Enter. The arrow keys, Page Up and Page Down move through the text.

.link index Using Help

.topic 2 Going back and the index
Back returns to the topic you saw before, as often as you went on; it is grayed when there is nothing to go back to.

Index shows the list of the topics the program's help offers.

The help window stays open beside the program while you work; close it with Esc or its Close command.

.link index Using Help

.topic 3 Keys in the help window
  - Tab, Shift+Tab: select the next or the previous link.
  - Enter: open the selected link.
  - Up, Down, Page Up, Page Down, Home, End: move through the text.
  - B or Backspace: Back.
  - I: Index.
  - F1: this help on using help.
  - Esc or Alt+F4: close the help window.

.link index Using Help
)";

} // namespace

// Parsed at the first call, then shared by all callers. Were the text refused, the pointer would
// be null at every call and the reader's reason lost, so check the page after editing it.
std::shared_ptr<const Document> HelpOnHelpDocument() {
    static const std::shared_ptr<const Document> document = ReadHelpText(kHelpOnHelp).document;
    return document;
}

// Builds the topic directly instead of through ReadHelpText, so a paragraph that begins with a dot
// or holds a file name stays plain text. The topic is the index topic, at position 0 as
// indexTopic's default says.
std::shared_ptr<const Document> NoticeDocument(std::string title,
                                               const std::vector<std::string>& paragraphs) {
    auto document = std::make_shared<Document>();
    Topic topic{Target{true, 0}, std::move(title), {}};
    for (const std::string& paragraph : paragraphs) {
        Block block;
        block.text = paragraph;
        // Tested before the block is added, so the first paragraph has no empty row above it and
        // each later one does.
        block.gapBefore = !topic.blocks.empty();
        topic.blocks.push_back(std::move(block));
    }
    document->topics.push_back(std::move(topic));
    return document;
}

} // namespace plat::help

namespace plat::help {

// The page's target is the index, not number, because the notice's one topic is its index topic.
// Follow shows this page through GoTo, so Back returns to the topic that held the link.
Page MissingTopicPage(const std::string& fileName, std::uint32_t number) {
    return Page{NoticeDocument("No help on this item",
                               {"The help file " + fileName + " has no topic number " +
                                    std::to_string(number) + ".",
                                "Index shows the topics it has."}),
                Target{true, 0}};
}

} // namespace plat::help
