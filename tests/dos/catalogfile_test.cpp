// The catalog file: what is written reads back whole, and damaged, hostile and future files
// are refused with their reason, never read past their end nor allowed to make the reader
// allocate what their bytes cannot hold. The hostile files are built here by hand from the
// documented layout (catalogfile.h), sealed with a right check, so that each reaches the
// check it is meant for.
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/catalogfile.h"
#include "platform/dos/dos.h"
#include "tests/support/sample_catalog.h"

namespace {

namespace cat = plat::dos::catalog;

using testsupport::SampleCatalog;
using testsupport::SplitMember;

template <typename T> void Put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

void PutVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// The header of the layout, with the format and reader generation given.
std::string HeaderBytes(std::uint32_t format = cat::kCatalogFormat,
                        std::uint32_t readers = cat::kReaderGeneration,
                        const std::string& label = "VOL") {
    std::string out = "TQWCATLG";
    Put<std::uint32_t>(out, format);
    Put<std::uint32_t>(out, readers);
    Put<std::int64_t>(out, 0);
    Put<std::uint64_t>(out, 0);
    Put<std::uint64_t>(out, 0);
    Put<std::uint64_t>(out, 0);
    Put<std::uint8_t>(out, 0);
    for (const std::string& s : {label, std::string("/src"), std::string("b")}) {
        Put<std::uint16_t>(out, static_cast<std::uint16_t>(s.size()));
        out += s;
    }
    return out;
}

std::string Block(const std::string& raw) {
    std::string frame(ZSTD_compressBound(raw.size()), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), raw.data(), raw.size(), 1));
    std::string out;
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(frame.size()));
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(raw.size()));
    return out + frame;
}

// The checks: of the header and the index, and of the whole.
std::string Sealed(std::string body) {
    cat::AppendChecks(body);
    return body;
}

// The names and the members (none), the index (empty) and where it begins, after the
// records' blocks.
std::string AfterRecords(std::string body) {
    Put<std::uint32_t>(body, 0);
    Put<std::uint32_t>(body, 0);
    const std::uint64_t indexAt = body.size();
    body += Block("");
    Put<std::uint64_t>(body, indexAt);
    return body;
}

// A whole file of one block holding these raw records.
std::string WithRecords(const std::string& raw, std::uint32_t format = cat::kCatalogFormat) {
    std::string body = HeaderBytes(format);
    Put<std::uint32_t>(body, 1);
    return Sealed(AfterRecords(body + Block(raw)));
}

std::string Str(const std::string& s) {
    std::string out;
    PutVarint(out, s.size());
    return out + s;
}

// A whole file whose records hold an empty root and one file, \A.ZIP, nothing of it read,
// and whose members section is one block of these raw bytes.
std::string WithMembers(const std::string& members) {
    std::string raw;
    PutVarint(raw, 1);
    const std::size_t folderAt = raw.size();
    raw += Str("");
    raw.push_back('\0');
    raw.append(6, '\0'); // the folder's identity
    PutVarint(raw, 0);
    const std::size_t fileAt = raw.size() + 1;
    PutVarint(raw, 1);
    raw += Str("\\A.ZIP");
    raw.append(6, '\0'); // the file's identity
    PutVarint(raw, 0);   // no ranges
    const std::size_t fileEnd = raw.size();
    PutVarint(raw, 0); // no refusals
    const std::string records = Block(raw);
    const std::string memberBlock = Block(members);
    std::string index;
    PutVarint(index, 1);
    index += Str("") + std::string(2, '\0'); // listed whole, no entries
    PutVarint(index, folderAt);
    PutVarint(index, fileAt - 1 - folderAt);
    PutVarint(index, 1);
    index += Str("\\A.ZIP");
    PutVarint(index, fileAt);
    PutVarint(index, fileEnd - fileAt);
    PutVarint(index, 0); // no refusals
    for (const std::string* block :
         {&records, static_cast<const std::string*>(nullptr), &memberBlock}) {
        PutVarint(index, block != nullptr ? 1 : 0);
        if (block != nullptr) {
            PutVarint(index, block->size() - 8);
            PutVarint(index, block == &records ? raw.size() : members.size());
        }
    }
    std::string body = HeaderBytes();
    Put<std::uint32_t>(body, 1);
    body += records;
    Put<std::uint32_t>(body, 0);
    Put<std::uint32_t>(body, 1);
    body += memberBlock;
    const std::uint64_t indexAt = body.size();
    body += Block(index);
    Put<std::uint64_t>(body, indexAt);
    return Sealed(body);
}

// Root folder with the given entries' raw bytes and an identity, then no files.
std::string RootWith(std::uint64_t entries, const std::string& entryBytes) {
    std::string raw;
    PutVarint(raw, 1);
    raw += Str("");
    raw.push_back('\0'); // listed whole
    for (int i = 0; i < 6; ++i) {
        PutVarint(raw, 7); // the folder's identity
    }
    PutVarint(raw, entries);
    raw += entryBytes;
    PutVarint(raw, 0); // no files
    PutVarint(raw, 0); // no refusals
    return raw;
}

std::string EntryBytes(const std::string& dos, const std::string& host = "") {
    std::string out = Str(dos) + Str(host);
    Put<std::uint8_t>(out, 0);
    Put<std::uint16_t>(out, 0);
    Put<std::uint16_t>(out, 0);
    PutVarint(out, 1);
    return out;
}

TEST(CatalogFile, WhatIsWrittenReadsBackWhole) {
    const cat::Catalog c = SampleCatalog();
    const std::string bytes = cat::Encode(c);
    cat::Catalog back;
    std::string why;
    ASSERT_TRUE(cat::Decode(bytes, back, why)) << why;
    EXPECT_EQ(back.header.label, "SHARE_CD1");
    EXPECT_EQ(back.header.source, "/media/cd");
    EXPECT_EQ(back.header.made, 1700000000);
    EXPECT_EQ(back.header.members, 2U);
    ASSERT_EQ(back.folders.size(), 2U);
    EXPECT_EQ(back.folders[0].entries[0].HostName(), "readme.txt");
    EXPECT_EQ(back.folders[0].entries[1].HostName(), "UTILS");
    EXPECT_EQ(back.folders[1].entries[0].size, 5000U);
    EXPECT_FALSE(back.folders[0].damaged);
    EXPECT_TRUE(back.folders[1].damaged);
    EXPECT_EQ(back.folders[0].identity, cat::Identity{});
    EXPECT_EQ(back.folders[1].identity, (cat::Identity{9, 8, 0, 7, 6, 5}));
    ASSERT_EQ(back.files.size(), 1U);
    ASSERT_EQ(back.files[0].ranges.size(), 2U);
    EXPECT_EQ(back.files[0].ranges[1].offset, 4000U);
    EXPECT_EQ(back.files[0].identity, (cat::Identity{1, 2, 5000, 3, 4, 5}));
    EXPECT_EQ(back.files[0].ranges[1].bytes, std::string(1000, 'z'));
    EXPECT_EQ(back.files[0].read, cat::ArchiveRead::OnlyMembers);
    EXPECT_EQ(back.files[0].members, SampleCatalog().files[0].members);
    ASSERT_EQ(back.refusals.size(), 1U);
    EXPECT_EQ(back.refusals[0].kind, cat::RefusalKind::File);
    EXPECT_EQ(back.refusals[0].path, "\\LOCKED.ZIP");
    EXPECT_EQ(back.refusals[0].error, 13U);
    // A volume with more records than one block holds.
    cat::Catalog big = SampleCatalog();
    big.files[0].ranges.push_back({10000, std::string(3U << 20, 'q')});
    ASSERT_TRUE(cat::Decode(cat::Encode(big), back, why)) << why;
    EXPECT_EQ(back.files[0].ranges[2].bytes.size(), 3U << 20);
}

// Made again with another time, a file reads back with that time and all else as it was; bytes
// that are no catalog file are left as they were.
TEST(CatalogFile, RestampedFilesReadBackWithTheNewTime) {
    std::string bytes = cat::Encode(SampleCatalog());
    ASSERT_TRUE(cat::Restamp(bytes, 1800000000));
    cat::Catalog back;
    std::string why;
    ASSERT_TRUE(cat::Decode(bytes, back, why)) << why;
    EXPECT_EQ(back.header.made, 1800000000);
    EXPECT_EQ(back.header.label, "SHARE_CD1");
    EXPECT_EQ(back.folders[1].identity, (cat::Identity{9, 8, 0, 7, 6, 5}));
    EXPECT_EQ(back.files[0].ranges[1].bytes, std::string(1000, 'z'));
    for (std::string junk : {std::string(), std::string("TQWCATLG"), bytes.substr(0, 40)}) {
        const std::string before = junk;
        EXPECT_FALSE(cat::Restamp(junk, 1));
        EXPECT_EQ(junk, before);
    }
}

// Files of the formats before this one (the first without the folders' identities, the
// second without the index) are refused, with the word to catalogue the volume again, and
// are not made again with another time; the source they name is still read.
TEST(CatalogFile, FilesOfEarlierFormatsAreRefused) {
    for (const std::uint32_t format : {1U, 2U, 3U}) {
        std::string bytes = WithRecords(RootWith(1, EntryBytes("A.TXT")), format);
        cat::Catalog back;
        std::string why;
        EXPECT_FALSE(cat::Decode(bytes, back, why)) << format;
        EXPECT_NE(why.find("older format; catalogue the volume again"), std::string::npos) << why;
        cat::Header header;
        EXPECT_FALSE(cat::DecodeHeader(bytes, header, why)) << format;
        const std::string before = bytes;
        EXPECT_FALSE(cat::Restamp(bytes, 1)) << format;
        EXPECT_EQ(bytes, before);
        // Its source is still known, so that cataloguing it again takes its label back.
        EXPECT_EQ(cat::SourceOfOlderFormat(bytes), "/src") << format;
        EXPECT_EQ(cat::SourceOfOlderFormat(bytes.substr(0, 50)), "") << format;
    }
    EXPECT_EQ(cat::SourceOfOlderFormat(cat::Encode(SampleCatalog())), "");
    EXPECT_EQ(cat::SourceOfOlderFormat(Sealed(HeaderBytes(0))), "");
}

cat::PagedCatalog::ReadAt ReaderOf(const std::string& bytes) {
    return [&bytes](std::uint64_t offset, std::size_t n, std::string& into) {
        if (offset > bytes.size() || n > bytes.size() - offset) {
            return false;
        }
        into.assign(bytes, static_cast<std::size_t>(offset), n);
        return true;
    };
}

bool SameEntries(const cat::Folder& a, const cat::Folder& b) {
    if (a.path != b.path || a.damaged != b.damaged || a.entries.size() != b.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const cat::Entry& x = a.entries[i];
        const cat::Entry& y = b.entries[i];
        if (x.dos != y.dos || x.HostName() != y.HostName() || x.attrib != y.attrib ||
            x.date != y.date || x.time != y.time || x.size != y.size) {
            return false;
        }
    }
    return true;
}

// Read piece by piece, a catalog gives back every folder, file and name, also where records
// and names go on over several blocks.
TEST(CatalogFile, ReadPieceByPieceItGivesBackWhatWasWritten) {
    cat::Catalog c = SampleCatalog();
    cat::Folder& wide = c.folders.emplace_back();
    wide.path = "\\WIDE";
    for (int i = 0; i < 120000; ++i) { // some 5 MiB of records, 1.5 MiB of names
        char name[13];
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
        wide.entries.push_back({name, std::string(20, 'h') + name, _A_ARCH, 1, 2, 3});
    }
    c.folders[0].entries.push_back({"WIDE", "", _A_SUBDIR, 0, 0, 0});
    c.files.push_back({"\\WIDE\\F0000001.TXT",
                       {},
                       {{0, std::string(3U << 20, 'q')}},
                       cat::ArchiveRead::OnlyMembers,
                       std::vector<cat::Member>(400000, SplitMember("MEMBER  TXT", 0x7FF))});
    const std::string bytes = cat::Encode(c);
    cat::PagedCatalog paged;
    std::string why;
    ASSERT_TRUE(paged.Open(ReaderOf(bytes), bytes.size(), why)) << why;
    EXPECT_EQ(paged.header().label, "SHARE_CD1");
    ASSERT_EQ(paged.folders().size(), c.folders.size());
    ASSERT_EQ(paged.files().size(), c.files.size());
    EXPECT_EQ(paged.refusals().size(), 1U);
    for (std::size_t i = c.folders.size(); i-- > 0;) { // from the last, past the kept blocks
        cat::Folder folder;
        ASSERT_TRUE(paged.ReadFolder(i, folder, why)) << i << ": " << why;
        EXPECT_TRUE(SameEntries(folder, c.folders[i])) << i;
        EXPECT_EQ(folder.identity, c.folders[i].identity) << i;
        EXPECT_EQ(paged.folders()[i].damaged, c.folders[i].damaged);
    }
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        cat::File file;
        ASSERT_TRUE(paged.ReadFile(i, file, why)) << why;
        EXPECT_EQ(file.path, c.files[i].path);
        EXPECT_EQ(file.identity, c.files[i].identity);
        ASSERT_EQ(file.ranges.size(), c.files[i].ranges.size());
        EXPECT_EQ(file.ranges.back().bytes, c.files[i].ranges.back().bytes);
    }
    std::vector<std::string> names;
    std::size_t inOrder = 0;
    ASSERT_TRUE(paged.ForEachName(
        [&](std::size_t folder, std::size_t entry, std::string_view dos) {
            const cat::Entry& e = c.folders[folder].entries[entry];
            inOrder += dos == ((e.attrib & _A_SUBDIR) != 0 ? "" : e.dos) ? 1 : 0;
            names.emplace_back(dos);
        },
        why))
        << why;
    EXPECT_EQ(names.size(), 4U + 120000U);
    EXPECT_EQ(inOrder, names.size());
    // The members, over several blocks; those of a file not wanted are passed by.
    std::vector<std::size_t> heads;
    std::size_t members = 0;
    std::size_t asWritten = 0;
    ASSERT_TRUE(paged.ForEachMember({[&](std::size_t file, cat::ArchiveRead read) {
                                         heads.push_back(file);
                                         return read == cat::ArchiveRead::OnlyMembers && file == 1;
                                     },
                                     [&](std::size_t file, const cat::Member& m) {
                                         ++members;
                                         asWritten +=
                                             file == 1 && m == c.files[1].members.front() ? 1 : 0;
                                     }},
                                    why))
        << why;
    EXPECT_EQ(heads, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(members, 400000U);
    EXPECT_EQ(asWritten, members);
    EXPECT_FALSE(paged.ReadFolder(c.folders.size(), wide, why));
}

// Opened piece by piece, a file cut anywhere, a byte changed anywhere, and an index whose
// places lie outside the records are refused with a reason.
TEST(CatalogFile, ReadPieceByPieceDamageIsRefused) {
    const std::string bytes = cat::Encode(SampleCatalog());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::string cut = bytes.substr(0, n);
        std::string changed = bytes;
        changed[n] = static_cast<char>(changed[n] ^ 0x10);
        for (const std::string* damaged : {&cut, static_cast<const std::string*>(&changed)}) {
            cat::PagedCatalog paged;
            std::string why;
            EXPECT_FALSE(paged.Open(ReaderOf(*damaged), damaged->size(), why)) << n;
            EXPECT_FALSE(why.empty()) << n;
        }
    }
    // A folder's record said to lie past the records' bytes, in a file sealed right.
    const std::string records = RootWith(0, "");
    const std::string block = Block(records);
    std::string index;
    PutVarint(index, 1);
    index += Str("");
    index.push_back('\0');
    PutVarint(index, 0);           // entries
    PutVarint(index, 1000);        // its record's offset
    PutVarint(index, 5);           // and size
    index += std::string(2, '\0'); // no files, no refusals
    PutVarint(index, 1);
    PutVarint(index, block.size() - 8);
    PutVarint(index, records.size());
    PutVarint(index, 0); // no blocks of names
    PutVarint(index, 0); // nor of members
    std::string body = HeaderBytes();
    Put<std::uint32_t>(body, 1);
    body += block;
    Put<std::uint32_t>(body, 0);
    Put<std::uint32_t>(body, 0);
    const std::uint64_t indexAt = body.size();
    body += Block(index);
    Put<std::uint64_t>(body, indexAt);
    const std::string sealed = Sealed(body);
    cat::PagedCatalog paged;
    std::string why;
    EXPECT_FALSE(paged.Open(ReaderOf(sealed), sealed.size(), why));
    EXPECT_NE(why.find("index does not read"), std::string::npos) << why;
}

// Opened by its header and index alone, as the catalogs drive opens it, a file with a byte
// changed anywhere is refused when it is opened or when the piece that holds the byte is read,
// or else the byte is one no piece is read from: what reads is always what was written.
TEST(CatalogFile, OpenedByItsIndexEachPieceIsKnownWholeWhenRead) {
    const cat::Catalog c = SampleCatalog();
    const std::string bytes = cat::Encode(c);
    std::size_t refusedAtOpen = 0;
    std::size_t refusedLater = 0;
    for (std::size_t n = 0; n < bytes.size() - 8; ++n) { // the last 8: the whole's check
        std::string changed = bytes;
        changed[n] = static_cast<char>(changed[n] ^ 0x10);
        cat::PagedCatalog paged;
        std::string why;
        if (!paged.Open(ReaderOf(changed), changed.size(), why,
                        cat::PagedCatalog::Check::IndexOnly)) {
            EXPECT_FALSE(why.empty()) << n;
            ++refusedAtOpen;
            continue;
        }
        bool refused = false;
        bool same = true;
        for (std::size_t i = 0; i < paged.folders().size(); ++i) {
            cat::Folder folder;
            const bool read = paged.ReadFolder(i, folder, why);
            refused = refused || !read;
            same = same && (!read || SameEntries(folder, c.folders[i]));
        }
        for (std::size_t i = 0; i < paged.files().size(); ++i) {
            cat::File file;
            const bool read = paged.ReadFile(i, file, why);
            refused = refused || !read;
            same = same && (!read || file.ranges.size() == c.files[i].ranges.size());
        }
        std::vector<cat::Member> members;
        refused =
            refused || !paged.ForEachName([](std::size_t, std::size_t, std::string_view) {}, why);
        const bool membersRead =
            paged.ForEachMember({[](std::size_t, cat::ArchiveRead) { return true; },
                                 [&](std::size_t, const cat::Member& m) { members.push_back(m); }},
                                why);
        refused = refused || !membersRead;
        same = same && (!membersRead || members == c.files[0].members);
        EXPECT_TRUE(same) << n;
        refusedLater += refused ? 1 : 0;
    }
    EXPECT_GT(refusedAtOpen, bytes.size() / 4);
    EXPECT_GT(refusedLater, bytes.size() / 4);
}

TEST(CatalogFile, EveryTruncationIsRefused) {
    const std::string bytes = cat::Encode(SampleCatalog());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        cat::Catalog back;
        std::string why;
        EXPECT_FALSE(cat::Decode(std::string_view(bytes).substr(0, n), back, why)) << n;
        EXPECT_FALSE(why.empty()) << n;
    }
}

TEST(CatalogFile, DamagedHostileAndFutureFilesAreRefusedWithTheirReason) {
    std::string huge;
    PutVarint(huge, 1);
    huge += Str("");
    huge.push_back('\0');
    huge.append(6, '\0');        // the folder's identity
    PutVarint(huge, 1ULL << 60); // entries no bytes could hold
    std::string badVarint = RootWith(0, "");
    badVarint.insert(0, std::string(11, '\xFF'));
    std::string overlapping;
    PutVarint(overlapping, 1);
    overlapping += Str("");
    overlapping.push_back('\0');
    PutVarint(overlapping, 0);
    PutVarint(overlapping, 1);
    overlapping += Str("\\A.ZIP");
    overlapping += std::string(6, '\0'); // an identity of zeros
    PutVarint(overlapping, 2);
    PutVarint(overlapping, 0);
    overlapping += Str("abcd");
    PutVarint(overlapping, 2);
    overlapping += Str("cd");
    PutVarint(overlapping, 0);
    std::string lyingBlock = HeaderBytes();
    Put<std::uint32_t>(lyingBlock, 1);
    std::string block = Block("x");
    block[4] = '\xFF'; // a raw size of 4 GiB - 1 beside a frame of one byte
    block[5] = '\xFF';
    block[6] = '\xFF';
    block[7] = '\xFF';
    std::string manyBlocks = HeaderBytes();
    Put<std::uint32_t>(manyBlocks, 0xFFFFFFFFU);
    std::string blockPastEnd = HeaderBytes();
    Put<std::uint32_t>(blockPastEnd, 1);
    Put<std::uint32_t>(blockPastEnd, 1000000);
    Put<std::uint32_t>(blockPastEnd, 10);
    std::string bomb = HeaderBytes(); // blocks of zeros, each 4 MiB raw from a few bytes
    Put<std::uint32_t>(bomb, 64);
    for (int i = 0; i < 64; ++i) {
        bomb += Block(std::string(cat::kMostBlockBytes, '\0'));
    }
    std::string flipped = cat::Encode(SampleCatalog());
    flipped[flipped.size() - 20] ^= 1;
    // The index's check changed, the check of the whole made right again.
    std::string badIndexCheck = cat::Encode(SampleCatalog());
    badIndexCheck[badIndexCheck.size() - 12] ^= 1;
    badIndexCheck.resize(badIndexCheck.size() - 8);
    Put<std::uint64_t>(badIndexCheck, cat::CheckOf(badIndexCheck));
    const std::string member = "README  TXT";
    const std::string Z(1, '\0');
    const auto Head = [](std::uint8_t read, std::uint64_t count) {
        std::string out(1, static_cast<char>(read));
        PutVarint(out, count);
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // A damaged members section, refused whole and when it is read piece by piece.
    const std::vector<Case> memberCases{
        {"a member's read neither 0 nor 1", WithMembers(Head(2, 1) + member + Z),
         "members do not read"},
        {"replaced places beyond the name", WithMembers(Head(0, 1) + member + "\x80\x10"),
         "members do not read"},
        {"a member cut", WithMembers(Head(0, 1) + member.substr(0, 5)), "members do not read"},
        {"fewer members than said", WithMembers(Head(0, 2) + member + Z), "members do not read"},
        {"a head for no file", WithMembers(Head(0, 0) + Head(0, 0)), "members do not read"},
        {"no head for the file", WithMembers(""), "members"},
        {"members no bytes could hold", WithMembers(Head(0, 1ULL << 40)), "members"},
    };
    std::vector<Case> cases{
        {"empty", "", "empty"},
        {"no magic", Sealed("NOTACATALOGFILE"), "not a catalog file"},
        {"a byte changed", flipped, "its check does not match"},
        {"newer format", Sealed(HeaderBytes(cat::kCatalogFormat + 1)), "made by a newer build"},
        {"older format", Sealed(HeaderBytes(0)), "older format"},
        {"the first format", Sealed(HeaderBytes(1)), "older format; catalogue the volume again"},
        {"other readers", Sealed(HeaderBytes(cat::kCatalogFormat, 99)),
         "catalogue the volume again"},
        {"label no folder name",
         Sealed(HeaderBytes(cat::kCatalogFormat, cat::kReaderGeneration, "a/b")),
         "label is no folder name"},
        {"header cut", Sealed(HeaderBytes().substr(0, 20)), "truncated"},
        {"too many blocks", Sealed(manyBlocks), "too many blocks"},
        {"block past the end", Sealed(blockPastEnd), "truncated in block 1"},
        {"block lies of its size", Sealed(lyingBlock + block), "no size that can be right"},
        {"bytes after the index",
         Sealed(AfterRecords(HeaderBytes() + std::string(4, '\0')) + "junk"),
         "index is not where it says"},
        {"unpacks beyond its size", Sealed(bomb), "unpacks to more than"},
        {"huge count", WithRecords(huge), "records do not read"},
        {"varint past 64 bits", WithRecords(badVarint), "records do not read"},
        {"entries out of order",
         WithRecords(RootWith(2, EntryBytes("B.TXT") + EntryBytes("A.TXT"))),
         "records do not read"},
        {"a name twice", WithRecords(RootWith(2, EntryBytes("A.TXT") + EntryBytes("A.TXT"))),
         "records do not read"},
        {"slash in a host name", WithRecords(RootWith(1, EntryBytes("A.TXT", "a/b"))),
         "records do not read"},
        {"no DOS name", WithRecords(RootWith(1, EntryBytes("A\\B"))), "records do not read"},
        {"ranges overlap", WithRecords(overlapping), "records do not read"},
        {"records left over", WithRecords(RootWith(0, "") + "x"), "records do not read"},
        {"damage flag not 0 or 1",
         WithRecords("\x01" + Str("") + "\x02" + RootWith(0, "").substr(3)), "records do not read"},
        {"index's check wrong", badIndexCheck, "index's check does not match"},
        {"unknown refusal kind",
         WithRecords(RootWith(0, "").substr(0, 5) + "\x01\x07" + Str("\\A") + "\x0d"),
         "records do not read"},
    };
    cases.insert(cases.end(), memberCases.begin(), memberCases.end());
    for (const Case& c : cases) {
        cat::Catalog back;
        std::string why;
        EXPECT_FALSE(cat::Decode(c.bytes, back, why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    cat::Catalog back;
    std::string why;
    EXPECT_TRUE(cat::Decode(WithRecords(RootWith(1, EntryBytes("A.TXT"))), back, why)) << why;
    EXPECT_TRUE(cat::Decode(WithMembers(Head(0, 1) + member + Z), back, why)) << why;
    // Opened piece by piece, a damaged members section is refused when it is read.
    for (const Case& c : memberCases) {
        cat::PagedCatalog paged;
        ASSERT_TRUE(paged.Open(ReaderOf(c.bytes), c.bytes.size(), why)) << c.name << ": " << why;
        EXPECT_FALSE(paged.ForEachMember({[](std::size_t, cat::ArchiveRead) { return true; },
                                          [](std::size_t, const cat::Member&) {}},
                                         why))
            << c.name;
        EXPECT_NE(why.find("members"), std::string::npos) << c.name << ": " << why;
    }
}

TEST(CatalogFile, LabelsBecomeFolderNames) {
    const struct {
        const char* label;
        const char* folder;
    } cases[] = {{"SHARE_CD1", "SHARE_CD1"},
                 {"my disk", "MY_DISK"},
                 {"", "VOLUME"},
                 {"A.B/C", "A_B_C"},
                 {"0123456789ABCDEF", "0123456789AB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(cat::FolderNameOf(c.label), c.folder) << c.label;
    }
}

} // namespace
