// tqwfind-cli's catalog commands: the catalog a volume is recorded into (its label, its file,
// the lock that keeps a second cataloguing of it out), --catalogs and --forget.
#pragma once

#include <string>

#include "app/cli/options.h"

namespace cli {

// Where a cataloguing writes, and the lock it holds until it ends.
struct CatalogTarget {
    std::string label;
    std::string file;
    int lockFd = -1;
    CatalogTarget() = default;
    CatalogTarget(const CatalogTarget&) = delete;
    CatalogTarget& operator=(const CatalogTarget&) = delete;
    ~CatalogTarget();
};

// Chooses the catalog of the volume on drive `letter`: the label asked for, else the volume's
// own made unique among the catalogs of other sources (the catalog of the same source is made
// anew); makes the catalog folder and takes the label's lock. False with the reason.
bool PrepareCatalog(const Options& options, char letter, CatalogTarget& target, std::string& error);

// --catalogs and --forget; each answers the exit status.
int ShowCatalogs();
int ForgetCatalog(const std::string& label);

} // namespace cli
