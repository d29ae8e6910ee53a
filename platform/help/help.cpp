// The help engine: WinHelp tells the display (the null display records the call), then opens
// the help window on the file the program names, found beside the program or in the
// installed data folder. What cannot be shown (no file, a damaged file, a missing topic)
// becomes a plain notice in the help window; the program never hears of it.
#include "platform/help/help.h"
#include "platform/display/display.h"
#include "platform/help/help_find.h"
#include "platform/help/help_window.h"
#include "platform/user/window.h"

namespace plat::help {
namespace {

constexpr const char* kDefaultCaption = "Help";

std::string FolderList() {
    std::string list;
    for (const std::string& folder : plat::HelpFolders()) {
        list += (list.empty() ? "" : " and ") + folder;
    }
    return list;
}

// What the Index button and every request show when the file cannot be used.
Page FileNotice(const std::string& name, const LoadedFile& file) {
    switch (file.status) {
    case LoadStatus::Missing:
        return Page{
            NoticeDocument("Help file not found", {"The help file " + name + " was not found.",
                                                   "It is looked for in " + FolderList() + "."}),
            Target{true, 0}};
    case LoadStatus::Unreadable:
        return Page{NoticeDocument("Help file unreadable",
                                   {"The help file " + file.path + " could not be read."}),
                    Target{true, 0}};
    default: {
        const std::string where =
            file.read.line > 0 ? " (line " + std::to_string(file.read.line) + ")" : "";
        return Page{NoticeDocument("Help file damaged",
                                   {"The help file " + file.path +
                                    " cannot be shown: " + file.read.problem + where + "."}),
                    Target{true, 0}};
    }
    }
}

HelpRequest RequestFor(HWND hWnd, const std::string& name, UINT command, DWORD data) {
    const LoadedFile file = LoadHelpFile(name);
    HelpRequest request;
    request.owner = hWnd;
    request.fileName = name;
    if (file.status == LoadStatus::Read) {
        const auto& document = file.read.document;
        request.caption = document->title.empty() ? kDefaultCaption : document->title;
        request.index = Page{document, Target{true, 0}};
    } else {
        request.caption = kDefaultCaption;
        request.index = FileNotice(name, file);
    }
    switch (command) {
    case HELP_HELPONHELP:
        request.page = Page{HelpOnHelpDocument(), Target{true, 0}};
        break;
    case HELP_CONTEXT:
        request.page = request.index;
        if (file.status == LoadStatus::Read) {
            const Page topic{file.read.document, Target{false, data}};
            request.page =
                topic.document->find(topic.topic) != nullptr ? topic : MissingTopicPage(name, data);
        }
        break;
    default: // HELP_INDEX
        request.page = request.index;
        break;
    }
    return request;
}

} // namespace
} // namespace plat::help

BOOL WinHelp(HWND hWnd, LPCSTR lpHelpFile, UINT wCommand, DWORD dwData) {
    using namespace plat::help;
    plat::CurrentDisplay().help(hWnd, lpHelpFile, wCommand, dwData);
    switch (wCommand) {
    case HELP_QUIT:
        CloseHelp();
        return TRUE;
    case HELP_CONTEXT:
    case HELP_INDEX:
    case HELP_HELPONHELP: {
        const std::string name = lpHelpFile != nullptr ? lpHelpFile : "";
        ShowHelp(RequestFor(hWnd, name, wCommand, dwData));
        return plat::HelpWindow() != 0 ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
}
