// The catalog written as the walk goes: byte for byte what Encode makes of the same catalog,
// with its spills in memory or in unnamed files on the disk, for volumes whose counts take
// one, two and three bytes (the blocks framed during the walk serve, or are framed again),
// whose records and names go on over several blocks, and whose files' records were made
// again after they were first taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/catalogfile.h"
#include "platform/dos/catalogwriter.h"
#include "platform/dos/dos.h"
#include "tests/support/sample_catalog.h"

namespace {

namespace cat = plat::dos::catalog;

using testsupport::SampleCatalog;

// `folders` more folders of `entries` entries each, and a file of `archive` bytes per folder.
cat::Catalog Wide(std::size_t folders, std::size_t entries, std::size_t archive) {
    cat::Catalog c = SampleCatalog();
    for (std::size_t f = 0; f < folders; ++f) {
        cat::Folder& folder = c.folders.emplace_back();
        folder.path = "\\D" + std::to_string(f);
        folder.identity = {f, f + 1, 0, f * 3, f * 5, 7};
        for (std::size_t i = 0; i < entries; ++i) {
            char name[13];
            std::snprintf(name, sizeof name, "F%07zu.TXT", i);
            folder.entries.push_back({name, i % 3 == 0 ? std::string("long ") + name : "",
                                      static_cast<std::uint8_t>(i % 7 == 0 ? _A_SUBDIR : _A_ARCH),
                                      static_cast<std::uint16_t>(i), 2, i * 1000});
        }
        if (archive > 0) {
            std::string bytes(archive, '\0');
            auto x = static_cast<std::uint32_t>(f + 1);
            for (char& b : bytes) { // bytes that pack as little as an archive's
                x = x * 1664525U + 1013904223U;
                b = static_cast<char>(x >> 24);
            }
            // As many members as entries: enough, in the wide tables, for several blocks.
            std::vector<cat::Member> members(entries);
            for (std::size_t i = 0; i < entries; ++i) {
                std::snprintf(members[i].name.data(), members[i].name.size(), "M%07zuTX", i);
                members[i].name.back() = 'T';
                members[i].replaced = static_cast<std::uint16_t>(i % 5 == 0 ? 1U << (i % 11) : 0);
            }
            c.files.push_back({folder.path + "\\A.ZIP",
                               {f, 9, archive, 1, 2, 3},
                               {{0, bytes.substr(0, archive / 2)}, {archive, bytes}},
                               f % 2 == 0 ? cat::ArchiveRead::OnlyMembers : cat::ArchiveRead::Other,
                               std::move(members)});
        }
    }
    return c;
}

// The catalog through the writer, its files' records taken twice where `replaced` says.
std::string Written(const cat::Catalog& c, const std::string& spills, bool replaced = false) {
    cat::Writer writer(spills);
    for (const cat::Folder& folder : c.folders) {
        writer.AddFolder(folder);
    }
    for (const cat::File& file : c.files) {
        if (replaced) {
            cat::File first = file;
            first.ranges.resize(first.ranges.empty() ? 0 : 1);
            first.members.clear(); // an archive read again compares its members anew
            first.read = cat::ArchiveRead::Other;
            const std::size_t n = writer.AddFile(first);
            cat::File back;
            EXPECT_TRUE(writer.ReadBackFile(n, back));
            EXPECT_EQ(back.ranges.size(), first.ranges.size());
            writer.ReplaceFile(n, file);
        } else {
            writer.AddFile(file);
        }
    }
    for (const cat::Refusal& r : c.refusals) {
        writer.AddRefusal(r);
    }
    std::string out;
    std::string why;
    EXPECT_TRUE(writer.Finish(
        c.header,
        [&out](std::string_view bytes) {
            out.append(bytes);
            return true;
        },
        why))
        << why;
    return out;
}

// The header's archive bytes are what the files hold, as the walk's writer counts them.
cat::Catalog Counted(cat::Catalog c) {
    c.header.archiveBytes = 0;
    for (const cat::File& file : c.files) {
        for (const cat::Range& r : file.ranges) {
            c.header.archiveBytes += r.bytes.size();
        }
    }
    return c;
}

TEST(CatalogWriter, WritesWhatEncodeWritesByteForByte) {
    const std::filesystem::path spills =
        std::filesystem::temp_directory_path() / ("tqw-spills-" + std::to_string(getpid()));
    std::filesystem::create_directories(spills);
    struct Case {
        const char* what;
        cat::Catalog catalog;
    };
    const std::vector<Case> cases = {
        {"a small volume", SampleCatalog()},
        {"nothing at all",
         [] {
             cat::Catalog empty;
             empty.header.label = "EMPTY";
             return empty;
         }()},
        {"counts of two bytes, records over several blocks", Wide(300, 40, 20000)},
        {"names over several blocks", Wide(2, 60000, 0)},
        {"folders' records over several blocks", Wide(200, 600, 3000)},
        {"counts of three bytes", Wide(17000, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cat::Catalog counted = Counted(c.catalog);
        const std::string encoded = cat::Encode(counted);
        for (const std::string& folder : {std::string(), spills.string()}) {
            EXPECT_TRUE(Written(counted, folder) == encoded) << "spills in " << folder;
            EXPECT_TRUE(Written(counted, folder, true) == encoded) << "replaced, in " << folder;
        }
        cat::Catalog back;
        std::string why;
        EXPECT_TRUE(cat::Decode(encoded, back, why)) << why;
    }
    // The spills were unnamed: nothing is left in their folder.
    EXPECT_TRUE(std::filesystem::is_empty(spills));
    std::filesystem::remove_all(spills);
}

// A sink that fails (a full disk) fails the writing with the reason.
TEST(CatalogWriter, AFaultOfTheSinkIsTold) {
    cat::Writer writer("");
    const cat::Catalog c = SampleCatalog();
    for (const cat::Folder& folder : c.folders) {
        writer.AddFolder(folder);
    }
    std::string why;
    EXPECT_FALSE(writer.Finish(
        c.header,
        [](std::string_view) {
            errno = ENOSPC;
            return false;
        },
        why));
    EXPECT_NE(why.find("No space"), std::string::npos) << why;
}

} // namespace
