// Finding and reading a help file: beside the program first (a build tree runs from there),
// then in the data folder that the installation put it in.
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/help/help.h"
#include "platform/help/help_find.h"

#ifndef TQW_HELP_DIR
#define TQW_HELP_DIR "/usr/local/share/tqwfind"
#endif

namespace plat::help {
namespace {

constexpr std::size_t kMostPathBytes = 4096;

std::string ProgramFolder() {
    std::string path(kMostPathBytes, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The help file's name as the program gives it; an absolute host path is taken as it is.
std::vector<std::string> Candidates(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return {name};
    }
    std::vector<std::string> paths;
    for (const std::string& folder : plat::HelpFolders()) {
        paths.push_back(folder + "/" + name);
    }
    return paths;
}

} // namespace

LoadedFile LoadHelpFile(const std::string& name) {
    LoadedFile loaded;
    if (name.empty() || name.find('\\') != std::string::npos) {
        loaded.status = LoadStatus::Missing;
        return loaded;
    }
    for (const std::string& path : Candidates(name)) {
        if (!IsRegularFile(path)) {
            continue;
        }
        loaded.path = path;
        std::ifstream in(path, std::ios::binary);
        std::string text;
        // One byte more than the most a help file may hold, so a larger file is seen.
        text.resize(kMostFileBytes + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad() || (!in && !in.eof())) {
            loaded.status = LoadStatus::Unreadable;
            return loaded;
        }
        text.resize(static_cast<std::size_t>(in.gcount()));
        loaded.read = ReadHelpText(text);
        loaded.status = loaded.read.document != nullptr ? LoadStatus::Read : LoadStatus::Bad;
        return loaded;
    }
    loaded.status = LoadStatus::Missing;
    return loaded;
}

} // namespace plat::help

namespace plat {

std::vector<std::string> HelpFolders() {
    std::vector<std::string> folders;
    if (std::string own = help::ProgramFolder(); !own.empty()) {
        folders.push_back(std::move(own));
    }
    folders.emplace_back(TQW_HELP_DIR);
    return folders;
}

} // namespace plat
