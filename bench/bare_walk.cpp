// The floor of the plain search: a bare walk with readdir, the entry type from d_type and
// no stat, that prints every file whose name matches a pattern without regard to case.
// Dot entries are left out, as the system leaves out hidden ones; links are not followed.
//
//   bare_walk ROOT PATTERN
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bare_tree.h"

int main(int argc, char** argv) {
    return RunBareWalk(argc, argv, "bare_walk",
                       [](int, const char* name, const std::string& path, const char* pattern) {
                           if (fnmatch(pattern, name, FNM_CASEFOLD) == 0) {
                               std::fputs(path.c_str(), stdout);
                               std::fputc('\n', stdout);
                           }
                       });
}
