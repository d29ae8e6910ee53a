// What the image readers' fuzz targets share: the input as an image in memory, and a walk of
// the volume that lists every folder and reads every file, within bounds of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dos/images/image.h"

namespace fuzz {

namespace img = plat::dos::image;

class MemorySource final : public img::ByteSource {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    bool ReadAt(std::uint64_t offset, void* into, std::size_t n) const override {
        if (offset > bytes_.size() || n > bytes_.size() - offset) {
            return false;
        }
        if (n > 0) {
            std::memcpy(into, bytes_.data() + offset, n);
        }
        return true;
    }
    std::uint64_t Size() const override { return bytes_.size(); }

  private:
    std::vector<std::uint8_t> bytes_;
};

inline std::shared_ptr<const img::ByteSource> Source(const std::uint8_t* data, std::size_t size) {
    return std::make_shared<MemorySource>(data, size);
}

// Lists the tree to a depth the walk's path bound would reach and reads the start and the end
// of every file; stops the process when a folder lists more entries than the image could hold.
inline void Walk(const img::Volume& v, std::uint64_t node, std::size_t imageSize, int depth,
                 std::size_t& budget) {
    constexpr int kDeepest = 20;
    constexpr std::size_t kShortestEntry = 32;
    std::vector<img::Entry> entries;
    (void)v.ListFolder(node, entries);
    (void)v.Label();
    if (entries.size() > imageSize / kShortestEntry + 1) {
        __builtin_trap();
    }
    for (const img::Entry& e : entries) {
        if (budget == 0) {
            return;
        }
        --budget;
        if ((e.attrib & 0x10) != 0) {
            if (depth < kDeepest) {
                Walk(v, e.node, imageSize, depth + 1, budget);
            }
            continue;
        }
        auto file = v.OpenFile(e);
        if (file == nullptr) {
            continue;
        }
        std::uint8_t buf[4096];
        (void)file->ReadAt(0, buf, sizeof buf);
        if (file->Size() > sizeof buf) {
            (void)file->ReadAt(file->Size() - sizeof buf, buf, sizeof buf);
        }
        (void)file->ReadAt(file->Size() / 2, buf, sizeof buf);
    }
}

inline void WalkVolume(const img::Volume* v, std::size_t imageSize) {
    if (v != nullptr) {
        std::size_t budget = 4096;
        Walk(*v, v->RootNode(), imageSize, 0, budget);
    }
}

} // namespace fuzz
