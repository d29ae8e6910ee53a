// A topic laid out for the help window's list: its paragraphs wrapped to the window's width
// in characters, one row per list line, each row of a link knowing where the link goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/help/help_file.h"

namespace plat::help {

// Shown before the text of a link, so a link row reads as one.
constexpr std::string_view kLinkMark = "-> ";

struct Row {
    std::string text;
    std::optional<Target> link; // the rows of a link all carry its target
    bool linkStart = false;     // the first row of a link (where Tab stops)
};

// Words of text on rows of at most width characters; a word longer than a row is cut.
std::vector<std::string> WrapWords(std::string_view text, int width);
// The same with a first row of its own width (after a mark or an indent).
std::vector<std::string> WrapWords(std::string_view text, int firstWidth, int width);

// The topic's blocks as rows of at most columns characters (never fewer than a few).
std::vector<Row> LayOutTopic(const Topic& topic, int columns);

} // namespace plat::help
