// The walk both bare walkers share: readdir with the entry type from d_type and no stat, dot
// entries left out (as the system leaves out hidden ones), links not followed.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Calls onFile(folderFd, name, path) for every regular file below the folder dirFd, whose
// path is in path (extended and restored on the way). Takes over dirFd.
template <typename OnFile> void WalkTree(int dirFd, std::string& path, OnFile& onFile) {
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
                WalkTree(child, path, onFile);
            }
        } else if (entry->d_type == DT_REG) {
            onFile(dirfd(dir), entry->d_name, path);
        }
    }
    path.resize(length);
    closedir(dir);
}

// main of a bare walker: "NAME ROOT PATTERN"; onFile(folderFd, name, path, pattern).
template <typename OnFile> int RunBareWalk(int argc, char** argv, const char* name, OnFile onFile) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT PATTERN\n", name);
        return 2;
    }
    std::string path = argv[1];
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (root < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const char* pattern = argv[2];
    auto perFile = [&](int folderFd, const char* file, const std::string& filePath) {
        onFile(folderFd, file, filePath, pattern);
    };
    WalkTree(root, path, perFile);
    return 0;
}
