// The help engine's file: a text file of topics in a small format of our own, read whole
// and checked before anything of it is shown. README.md ("The help file") describes it:
//
//   .helpfile 1                       the first line, always
//   .title Program Help               the help window's caption (optional, before any topic)
//   ; a comment                       anywhere
//   .index Contents                   the index topic: exactly one
//   .topic 10001 The search field     a topic: its context number and its title
//   Text lines form a paragraph; a blank line ends it.
//     An indented line stands on its own (examples, lists).
//     - a list item,
//       continued by the lines indented deeper
//   .link 10002 The archive check boxes      a link to a topic (or to "index")
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::help {

// A file larger than this is refused (a help file is a few tens of kilobytes).
constexpr std::size_t kMostFileBytes = 1024 * 1024;

// Where a link goes: the index topic, or the topic with a context number.
struct Target {
    bool index = false;
    std::uint32_t number = 0; // when not the index
    bool operator==(const Target&) const = default;
};

enum class BlockKind {
    Paragraph, // lines joined by blanks and wrapped to the window
    Line,      // an indented line that stands on its own, its indent kept
    Link,      // a link to another topic
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    std::string text;       // without the leading blanks of a Line
    int indent = 0;         // a Line's leading blanks
    Target target;          // a Link's topic
    bool gapBefore = false; // a blank line came before it in the file
};

struct Topic {
    Target id;         // the index topic, or its context number
    std::string title; // shown above the text
    std::vector<Block> blocks;
};

struct Document {
    std::string title; // the window's caption ("" when the file names none)
    std::vector<Topic> topics;
    std::size_t indexTopic = 0; // position of the index topic in topics
    const Topic* find(const Target& target) const;
};

// The reader's answer: the document, or why the text is no help file (with its line).
struct ReadResult {
    std::shared_ptr<const Document> document; // null when the text was refused
    std::string problem;                      // what is wrong, for the notice
    int line = 0;                             // where (0: the file as a whole)
};

ReadResult ReadHelpText(std::string_view text);

// An indented line that begins with "- " or "* " is a list item: the lines after it that are
// indented deeper continue it, and its rows continue under its text.
constexpr std::size_t kItemMarkWidth = 2;
bool IsListItem(std::string_view text);

} // namespace plat::help
