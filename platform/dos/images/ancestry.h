// The folders a volume has listed and the folder each was found in, so that a folder entry
// that leads back to the folder being listed or one of its ancestors (a loop in a damaged or
// crafted image) is known when it is met. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace plat::dos::image::detail {

class Ancestry {
  public:
    // Records that folder `child` was found listing folder `parent` (both by the identity the
    // reader gives a folder: its first sector or cluster); false when `child` is `parent` or
    // one of its ancestors.
    bool Enter(std::uint64_t parent, std::uint64_t child) {
        const std::lock_guard<std::mutex> hold(lock_);
        std::uint64_t at = parent;
        for (std::size_t step = 0; step <= parentOf_.size(); ++step) {
            if (at == child) {
                return false;
            }
            const auto up = parentOf_.find(at);
            if (up == parentOf_.end()) {
                break;
            }
            at = up->second;
        }
        if (parentOf_.size() < kMaxFolders) {
            parentOf_.emplace(child, parent); // a folder met twice keeps its first parent
        }
        return true;
    }

  private:
    // Past this many folders no more are recorded (memory stays bounded); loops among the
    // ones recorded are still found.
    static constexpr std::size_t kMaxFolders = 1 << 20;
    std::mutex lock_;
    std::unordered_map<std::uint64_t, std::uint64_t> parentOf_; // folder -> where it was found
};

} // namespace plat::dos::image::detail
