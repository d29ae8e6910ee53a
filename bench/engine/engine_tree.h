// The engine benchmark's tree, made once in a cache folder: folders, empty plain files and
// archives of every kind (ZIP, ARC, ARJ and LZH by the real archivers, ZOO, DWC and PAK
// hand-built), plus one ZIP of 5000 members for the reader alone.
#pragma once

#include <string>

namespace enginetree {

struct Tree {
    std::string root;      // the folder drive C: maps to
    long folders = 0;      // below the root
    long plainFiles = 0;   // files that are no archive
    long archives[7] = {}; // by kind, in the order of kKinds
    long members[7] = {};
    std::string bigZip; // host path of the 5000-member ZIP (outside the root)
    long bigZipMembers = 0;
};

constexpr const char* kKinds[7] = {"ZIP", "ARC", "ARJ", "LZH", "ZOO", "DWC", "PAK"};

// Builds the tree below cache (or finds it built) and returns its counts; root is empty when
// it could not be made (an archiver missing, say), with the reason on standard error.
Tree MakeTree(const std::string& cache);

} // namespace enginetree
