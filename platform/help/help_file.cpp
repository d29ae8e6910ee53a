// Reading a help file: line by line, every line checked, the first fault ends the reading
// with its line number. Nothing of a refused file is shown.
#include "platform/help/help_file.h"

#include <charconv>

namespace plat::help {
namespace {

// Turns the text of a help file into a Document of topics and blocks, or into a problem with its
// line number. ReadHelpText checks the size and the signature line, then feeds the other lines in
// order to one Reader. The Reader cleans a line, sends it by its first character to the command or
// text handling, and adds to the last topic started. Two flags carry what earlier lines mean for
// the next one: whether a paragraph is still open and whether a blank line came between. After the
// last line, finish must be called to check for the index topic.
constexpr std::string_view kSignature = ".helpfile 1";
constexpr std::size_t kMostNumberDigits = 10; // 4294967295
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// A fault found in one line; the reader adds the line number.
struct Fault {
    std::string problem;
};

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// Tabs become blanks; any other control character (NUL, a stray CR, escape codes) is a fault,
// so nothing of the file can reach the screen as a control code.
std::optional<std::string> CleanLine(std::string_view raw) {
    std::string line;
    line.reserve(raw.size());
    for (const char c : raw) {
        // Unsigned, so that bytes from 0x80 up pass as text instead of comparing below the first
        // printable one.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            // One tab counts as one blank, also when an indent is measured later.
            line.push_back(' ');
        } else if (byte < kFirstPrintable || byte == kDelete) {
            return std::nullopt;
        } else {
            line.push_back(c);
        }
    }
    return line;
}

// The first word of text and what follows it (its leading blanks removed).
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
    // Blanks are the only separators needed, as CleanLine has already replaced the tabs. The
    // results are views into text: "5 Printing" gives "5" and "Printing", and a lone word gives an
    // empty rest.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, blank), TrimLeadingBlanks(text.substr(blank + 1))};
}

std::optional<std::uint32_t> ParseNumber(std::string_view word) {
    // Leading zeros count as digits, so a number padded to eleven places is refused.
    if (word.empty() || word.size() > kMostNumberDigits) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses "12a", where the conversion stops after 12. Ten digits can exceed 32
    // bits, which is why the value is read into 64: 4294967296 converts and is then refused.
    if (error != std::errc{} || end != word.data() + word.size() || value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<Target> ParseTarget(std::string_view word) {
    if (word == "index") {
        return Target{true, 0};
    }
    if (const auto number = ParseNumber(word)) {
        return Target{false, *number};
    }
    return std::nullopt;
}

// Builds the document one line at a time. A Reader that has returned a fault is not to be fed
// further; its document may be half built.
class Reader {
  public:
    std::optional<Fault> line(std::string_view text);
    std::optional<Fault> finish();
    std::shared_ptr<Document> document() { return document_; }

  private:
    std::optional<Fault> command(std::string_view text);
    std::optional<Fault> startTopic(Target id, std::string_view title);
    std::optional<Fault> addLink(std::string_view rest);
    std::optional<Fault> addText(std::string_view text);
    Block& addBlock(BlockKind kind);
    bool continuesItem(int indent) const;

    std::shared_ptr<Document> document_ = std::make_shared<Document>();
    bool indexSeen_ = false;
    // Any block of another kind, a blank line or a new topic must clear this, or the next text
    // line would be joined to the wrong block.
    bool paragraphOpen_ = false; // the last block is a paragraph that the next text line joins
    bool gapPending_ = false;    // a blank line came since the last block
};

Block& Reader::addBlock(BlockKind kind) {
    // Needs a started topic, as back() on an empty list is undefined; command and addText check
    // for one first.
    Topic& topic = document_->topics.back();
    Block& block = topic.blocks.emplace_back();
    block.kind = kind;
    // The new block is already counted, so a size of 1 means it is the topic's first, and blank
    // lines under the title make no gap.
    block.gapBefore = gapPending_ && topic.blocks.size() > 1;
    gapPending_ = false;
    return block;
}

// A line indented deeper than the list item just before it (no blank line between) goes on
// with that item.
bool Reader::continuesItem(int indent) const {
    if (gapPending_ || document_->topics.empty() || document_->topics.back().blocks.empty()) {
        return false;
    }
    const Block& last = document_->topics.back().blocks.back();
    // With the item "  - one" at indent 2, a line at indent 4 joins it, but the next item at
    // indent 2 starts a block of its own. The joined text still begins with the mark, so further
    // lines can follow.
    return last.kind == BlockKind::Line && IsListItem(last.text) && indent > last.indent;
}

std::optional<Fault> Reader::startTopic(Target id, std::string_view title) {
    if (title.empty()) {
        return Fault{"a topic needs a title"};
    }
    if (id.index && indexSeen_) {
        return Fault{"a second index topic"};
    }
    if (!id.index && document_->find(id) != nullptr) {
        return Fault{"topic " + std::to_string(id.number) + " appears twice"};
    }
    if (id.index) {
        indexSeen_ = true;
        // Taken before the push, the size is the position the new topic will have.
        document_->indexTopic = document_->topics.size();
    }
    document_->topics.push_back(Topic{id, std::string(title), {}});
    // Both flags speak of the previous topic's blocks and must not reach into this one.
    paragraphOpen_ = false;
    gapPending_ = false;
    return std::nullopt;
}

std::optional<Fault> Reader::addLink(std::string_view rest) {
    const auto [word, text] = SplitWord(rest);
    const auto target = ParseTarget(word);
    if (!target || text.empty()) {
        return Fault{"a link needs a topic number (or index) and a text"};
    }
    Block& block = addBlock(BlockKind::Link);
    block.text = text;
    block.target = *target;
    paragraphOpen_ = false;
    return std::nullopt;
}

std::optional<Fault> Reader::command(std::string_view text) {
    const auto [word, rest] = SplitWord(text);
    if (word == ".title") {
        // Several titles before the first topic are accepted, and the last one stays.
        if (!document_->topics.empty()) {
            return Fault{".title must come before the first topic"};
        }
        document_->title = rest;
        return std::nullopt;
    }
    if (word == ".index") {
        return startTopic(Target{true, 0}, rest);
    }
    if (word == ".topic") {
        const auto [number, title] = SplitWord(rest);
        const auto parsed = ParseNumber(number);
        if (!parsed) {
            return Fault{"a topic needs a context number (0 to 4294967295)"};
        }
        return startTopic(Target{false, *parsed}, title);
    }
    // Stands after .title, .index and .topic, which may come before any topic, and ahead of .link,
    // whose block needs one. An unknown command before the first topic is therefore reported as
    // text.
    if (document_->topics.empty()) {
        return Fault{"text before the first topic"};
    }
    if (word == ".link") {
        return addLink(rest);
    }
    return Fault{"unknown command " + std::string(word)};
}

std::optional<Fault> Reader::addText(std::string_view text) {
    if (document_->topics.empty()) {
        return Fault{"text before the first topic"};
    }
    // The caller never passes an empty line, so front() is valid. Trailing blanks are gone too, so
    // an indented line has content left.
    if (text.front() == ' ') {
        const std::string_view content = TrimLeadingBlanks(text);
        const int indent = static_cast<int>(text.size() - content.size());
        if (continuesItem(indent)) {
            std::string& item = document_->topics.back().blocks.back().text;
            item.push_back(' ');
            item.append(content);
            return std::nullopt;
        }
        Block& block = addBlock(BlockKind::Line);
        block.indent = indent;
        block.text = content;
        paragraphOpen_ = false;
        return std::nullopt;
    }
    if (text.front() == '\\') {
        text.remove_prefix(1); // an escaped '.', ';' or '\' at the start of a text line
    }
    // The file's line breaks inside a paragraph are not kept: its lines are joined with a blank.
    if (paragraphOpen_) {
        std::string& paragraph = document_->topics.back().blocks.back().text;
        paragraph.push_back(' ');
        paragraph.append(text);
    } else {
        addBlock(BlockKind::Paragraph).text = text;
        paragraphOpen_ = true;
    }
    return std::nullopt;
}

std::optional<Fault> Reader::line(std::string_view raw) {
    const auto cleaned = CleanLine(raw);
    if (!cleaned) {
        // Checked before the kind of line is known, so a control character in a ';' line is a
        // fault as well.
        return Fault{"a control character"};
    }
    // A view into the local cleaned copy: what the handlers keep must be copied into the document
    // before this returns.
    const std::string_view text = TrimTrailingBlanks(*cleaned);
    if (text.empty()) {
        // Ends the paragraph and, through the gap, keeps a deeper line from joining a list item.
        // Several blank lines in a row count as one gap.
        paragraphOpen_ = false;
        gapPending_ = true;
        return std::nullopt;
    }
    // Only the first column decides: an indented '.' or ';' is ordinary text.
    switch (text.front()) {
    case ';':
        // Leaves the flags alone, so a paragraph goes on across a comment line.
        return std::nullopt;
    case '.':
        return command(text);
    default:
        return addText(text);
    }
}

// The index topic may stand anywhere among the topics, so its absence is known only after the last
// line.
std::optional<Fault> Reader::finish() {
    if (!indexSeen_) {
        return Fault{"the file has no index topic"};
    }
    return std::nullopt;
}

ReadResult Refused(std::string problem, int line) {
    return ReadResult{nullptr, std::move(problem), line};
}

} // namespace

bool IsListItem(std::string_view text) {
    // The mark must come first, so the indent has to be removed beforehand; "-5" is no item, as no
    // blank follows the mark.
    return text.size() > kItemMarkWidth && (text[0] == '-' || text[0] == '*') && text[1] == ' ';
}

const Topic* Document::find(const Target& target) const {
    if (target.index) {
        // The bounds check gives null when indexTopic points at no topic. The pointer returned
        // leads into topics and holds only while that list is unchanged.
        return indexTopic < topics.size() ? &topics[indexTopic] : nullptr;
    }
    for (const Topic& topic : topics) {
        if (topic.id == target) {
            return &topic;
        }
    }
    return nullptr;
}

ReadResult ReadHelpText(std::string_view text) {
    if (text.size() > kMostFileBytes) {
        return Refused("the file is larger than 1 MiB", 0);
    }
    Reader reader;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a line feed, end is npos and substr takes all that is left, so a last line with
        // no ending is still read.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            // Removes one CR, for files with CR LF endings; a second one stays and is refused as a
            // control character.
            line.remove_suffix(1);
        }
        ++number;
        if (number == 1) {
            if (TrimTrailingBlanks(line) != kSignature) {
                return Refused("it does not begin with the line \".helpfile 1\"", 1);
            }
            // The signature must not reach the Reader, which would take it for a command.
            continue;
        }
        if (const auto fault = reader.line(line)) {
            return Refused(fault->problem, number);
        }
    }
    if (number == 0) {
        return Refused("the file is empty", 0);
    }
    if (const auto fault = reader.finish()) {
        return Refused(fault->problem, 0);
    }
    return ReadResult{reader.document(), {}, 0};
}

} // namespace plat::help
