// The floor of the plain search: a bare walk with readdir, the entry type from d_type and
// no stat, that prints every file whose name matches a pattern without regard to case.
// Dot entries are left out, as the system leaves out hidden ones; links are not followed.
//
//   bare_walk ROOT PATTERN
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Walk(int dirFd, std::string& path, const char* pattern) {
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return;
    }
    const size_t length = path.size();
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        path.resize(length);
        path += '/';
        path += entry->d_name;
        if (entry->d_type == DT_DIR) {
            const int child =
                openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (child >= 0) {
                Walk(child, path, pattern);
            }
        } else if (entry->d_type == DT_REG && fnmatch(pattern, entry->d_name, FNM_CASEFOLD) == 0) {
            std::fputs(path.c_str(), stdout);
            std::fputc('\n', stdout);
        }
    }
    path.resize(length);
    closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_walk ROOT PATTERN\n");
        return 2;
    }
    std::string path = argv[1];
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (root < 0) {
        std::perror(argv[1]);
        return 2;
    }
    Walk(root, path, argv[2]);
    return 0;
}
