// A small catalog of every kind of record (folders with host names and a damaged one, an
// archive with ranges and members, a refusal), for the tests of the catalog's reader and
// writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/catalogfile.h"
#include "platform/dos/dos.h"

namespace testsupport {

// A member as the readers compare it, from its 11 characters.
inline plat::dos::catalog::Member
SplitMember(const char (&name)[plat::dos::catalog::kSplitNameBytes + 1],
            std::uint16_t replaced = 0) {
    plat::dos::catalog::Member m;
    std::copy_n(name, plat::dos::catalog::kSplitNameBytes, m.name.begin());
    m.replaced = replaced;
    return m;
}

inline plat::dos::catalog::Catalog SampleCatalog() {
    namespace cat = plat::dos::catalog;
    cat::Catalog c;
    c.header.made = 1700000000;
    c.header.entries = 3;
    c.header.members = 2;
    c.header.label = "SHARE_CD1";
    c.header.source = "/media/cd";
    c.header.build = "test";
    c.folders.push_back({"",
                         {{"README.TXT", "readme.txt", _A_ARCH, 0x5A21, 0x6000, 12},
                          {"UTILS", "", _A_SUBDIR, 0x5A21, 0x6000, 0}}});
    c.folders.push_back({"\\UTILS",
                         {{"PKZ204G.ZIP", "", _A_ARCH, 0x5A22, 0x6001, 5000}},
                         true,
                         {9, 8, 0, 7, 6, 5}});
    c.files.push_back({"\\UTILS\\PKZ204G.ZIP",
                       {1, 2, 5000, 3, 4, 5},
                       {{0, "PK\x03\x04"}, {4000, std::string(1000, 'z')}},
                       cat::ArchiveRead::OnlyMembers,
                       {SplitMember("README  1ST"), SplitMember("CAF?    TXT", 0x8)}});
    c.refusals.push_back({cat::RefusalKind::File, "\\LOCKED.ZIP", 13});
    return c;
}

} // namespace testsupport
