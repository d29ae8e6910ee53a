// Wrapping a topic's text to rows: greedy, word by word; blanks between words become one.
#include "platform/help/help_layout.h"

#include <algorithm>

namespace plat::help {
namespace {

// The narrowest row the layout makes, whatever the window's width.
constexpr int kFewestColumns = 12;

// Splits at the blank character alone, so a tab stays inside its word. The views point into text,
// which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos) {
            break;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Rows of text: the first begins with lead, the rest with hang blanks.
void AddWrapped(std::vector<Row>& rows, std::string_view lead, int hang, std::string_view text,
                int columns, const std::optional<Target>& link) {
    // However much of the columns the lead or the hang takes, at least six characters a row are
    // left for text.
    const int width = std::max(columns - hang, kFewestColumns / 2);
    const int firstWidth = std::max(columns - static_cast<int>(lead.size()), kFewestColumns / 2);
    std::vector<std::string> pieces = WrapWords(text, firstWidth, width);
    // Text with no words gives no pieces; one empty piece keeps a row for the block, so a link
    // without text can still be selected.
    if (pieces.empty()) {
        pieces.emplace_back();
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Row row;
        row.text = i == 0 ? std::string(lead) : std::string(static_cast<std::size_t>(hang), ' ');
        row.text += pieces[i];
        row.link = link;
        row.linkStart = link.has_value() && i == 0;
        rows.push_back(std::move(row));
    }
}

void AddBlock(std::vector<Row>& rows, const Block& block, int columns) {
    switch (block.kind) {
    case BlockKind::Paragraph:
        AddWrapped(rows, "", 0, block.text, columns, std::nullopt);
        break;
    case BlockKind::Line: {
        // A deep indent is capped at half the columns to leave room for text: with 40 columns, an
        // indent of 30 becomes 20.
        const int indent = std::min(block.indent, columns / 2);
        const std::string lead(static_cast<std::size_t>(indent), ' ');
        // A list item continues under its text, not under its mark.
        const int hang = indent + (IsListItem(block.text) ? static_cast<int>(kItemMarkWidth) : 0);
        AddWrapped(rows, lead, hang, block.text, columns, std::nullopt);
        break;
    }
    case BlockKind::Link:
        AddWrapped(rows, kLinkMark, static_cast<int>(kLinkMark.size()), block.text, columns,
                   block.target);
        break;
    }
}

} // namespace

std::vector<std::string> WrapWords(std::string_view text, int width) {
    return WrapWords(text, width, width);
}

std::vector<std::string> WrapWords(std::string_view text, int firstWidth, int width) {
    std::vector<std::string> rows;
    std::string row;
    // The limit is worked out at each call, because it changes from firstWidth to width once the
    // first row is in rows. It is at least 1, or the cutting loop below would never shorten its
    // word.
    const auto most = [&rows, firstWidth, width] {
        return static_cast<std::size_t>(std::max(rows.empty() ? firstWidth : width, 1));
    };
    const auto endRow = [&rows, &row] {
        rows.push_back(std::move(row));
        row.clear();
    };
    for (std::string_view word : Words(text)) {
        // The 1 is the blank that would join the word to the row: at width 8, "ab cd" takes a
        // two-letter word (5 + 1 + 2 = 8) but not a three-letter one.
        if (!row.empty() && row.size() + 1 + word.size() > most()) {
            endRow();
        }
        while (word.size() > most()) { // wider than a row (which is empty here): cut
            rows.emplace_back(word.substr(0, most()));
            // Removes the length really cut, since most() may differ now that a row was added.
            // With firstWidth 10 and width 8, a word of 25 characters gives rows of 10 and 8, and
            // the remaining 7 start the next row.
            word.remove_prefix(rows.back().size());
        }
        if (word.empty()) {
            continue;
        }
        if (!row.empty()) {
            row.push_back(' ');
        }
        row.append(word);
    }
    if (!row.empty()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> LayOutTopic(const Topic& topic, int columns) {
    // A tiny or negative width from the caller is raised here, before AddBlock halves it for the
    // indent limit.
    columns = std::max(columns, kFewestColumns);
    std::vector<Row> rows;
    for (const Block& block : topic.blocks) {
        if (block.gapBefore) {
            // The empty row has no link, so a click on it opens nothing and Tab passes over it.
            rows.emplace_back();
        }
        AddBlock(rows, block, columns);
    }
    return rows;
}

} // namespace plat::help
