// The pages the help engine writes itself: its own page on using help, and the notices it
// shows in the help window when a file or a topic cannot be shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/help/help_file.h"

namespace plat::help {

// The built-in help on using help: an index topic and the topics it links to.
std::shared_ptr<const Document> HelpOnHelpDocument();

// A one-topic document: the title and plain paragraphs.
std::shared_ptr<const Document> NoticeDocument(std::string title,
                                               const std::vector<std::string>& paragraphs);

} // namespace plat::help

namespace plat::help {

// A topic of a document: what the help window shows.
struct Page {
    std::shared_ptr<const Document> document;
    Target topic;
};

// The notice for a context number the file has no topic for.
Page MissingTopicPage(const std::string& fileName, std::uint32_t number);

} // namespace plat::help
