// Reading the help file the program names.
#pragma once

#include <string>

#include "platform/help/help_file.h"

namespace plat::help {

enum class LoadStatus { Read, Missing, Unreadable, Bad };

struct LoadedFile {
    LoadStatus status = LoadStatus::Missing;
    std::string path; // where it was found ("" when it was not)
    ReadResult read;  // for Read and Bad
};

// A name with a backslash (a DOS path) is not looked for: the program names its help file
// without a folder.
LoadedFile LoadHelpFile(const std::string& name);

} // namespace plat::help
