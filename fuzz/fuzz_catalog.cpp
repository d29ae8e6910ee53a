// libFuzzer target for the catalog file reader: any bytes are refused with a reason or read
// into a catalog whose folders are in DOS-name order and whose ranges lie apart, whole and
// piece by piece as the catalogs drive reads them. Each input
// is read as it is and once more with its last sixteen bytes made the right checks (of the
// index and of the whole), so that mutations reach the blocks, records and members behind them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/catalogfile.h"

namespace {

namespace cat = plat::dos::catalog;

constexpr std::size_t kChecksBytes = 16; // the index's check and the whole's

// The same bytes opened as the catalogs drive opens them, every folder, file and name read.
void ReadPieceByPiece(std::string_view bytes) {
    cat::PagedCatalog paged;
    std::string why;
    const auto read = [bytes](std::uint64_t offset, std::size_t n, std::string& into) {
        if (offset > bytes.size() || n > bytes.size() - offset) {
            return false;
        }
        into.assign(bytes.substr(static_cast<std::size_t>(offset), n));
        return true;
    };
    if (!paged.Open(read, bytes.size(), why, cat::PagedCatalog::Check::IndexOnly)) {
        if (why.empty()) {
            std::abort();
        }
        return;
    }
    for (std::size_t i = 0; i < paged.folders().size(); ++i) {
        cat::Folder folder;
        if (paged.ReadFolder(i, folder, why) &&
            folder.entries.size() != paged.folders()[i].entries) {
            std::abort();
        }
    }
    for (std::size_t i = 0; i < paged.files().size(); ++i) {
        cat::File file;
        paged.ReadFile(i, file, why);
    }
    paged.ForEachName(
        [&](std::size_t folder, std::size_t entry, std::string_view) {
            if (folder >= paged.folders().size() || entry >= paged.folders()[folder].entries) {
                std::abort();
            }
        },
        why);
    paged.ForEachMember({[&](std::size_t file, cat::ArchiveRead) {
                             if (file >= paged.files().size()) {
                                 std::abort();
                             }
                             return true;
                         },
                         [&](std::size_t file, const cat::Member&) {
                             if (file >= paged.files().size()) {
                                 std::abort();
                             }
                         }},
                        why);
}

void ReadOne(std::string_view bytes) {
    ReadPieceByPiece(bytes);
    cat::Catalog catalog;
    std::string why;
    if (!cat::Decode(bytes, catalog, why)) {
        if (why.empty()) {
            std::abort(); // a refusal always says why
        }
        return;
    }
    for (const cat::Folder& folder : catalog.folders) {
        for (std::size_t i = 1; i < folder.entries.size(); ++i) {
            if (!(folder.entries[i - 1].dos < folder.entries[i].dos)) {
                std::abort();
            }
        }
    }
    for (const cat::File& file : catalog.files) {
        for (std::size_t i = 1; i < file.ranges.size(); ++i) {
            const cat::Range& before = file.ranges[i - 1];
            if (before.offset + before.bytes.size() >= file.ranges[i].offset) {
                std::abort();
            }
        }
    }
    // What was read writes back to bytes that read the same.
    cat::Catalog again;
    if (!cat::Decode(cat::Encode(catalog), again, why) ||
        again.folders.size() != catalog.folders.size() ||
        again.files.size() != catalog.files.size()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadOne(bytes);
    if (size >= kChecksBytes) {
        std::string sealed(bytes.substr(0, size - kChecksBytes));
        cat::AppendChecks(sealed);
        ReadOne(sealed);
    }
    return 0;
}
