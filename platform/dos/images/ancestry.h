// The folders a volume has listed and the folder each was found in, so that a folder entry
// that leads back to the folder being listed or one of its ancestors (a loop in a damaged or
// crafted image), or to a folder already found in another folder, is known when it is met.
// NOTE: neither ISO 9660 nor FAT lets two folders hold the same folder; a crafted image that
// did could make a walk of a few folders list them again and again, exponentially in depth.
// Safe to use from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dos/images/image.h"

namespace plat::dos::image::detail {

class Ancestry {
  public:
    // Records that folder `child` was found listing folder `parent` (both by the identity the
    // reader gives a folder: its first sector or cluster), in the entry `slot` of it; false
    // when `child` is `parent`, one of its ancestors, or was found before in another entry.
    bool Enter(std::uint64_t parent, std::uint64_t child, std::uint64_t slot) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (const auto known = parentOf_.find(child); known != parentOf_.end()) {
            return known->second.parent == parent && known->second.slot == slot;
        }
        std::uint64_t at = parent;
        for (std::size_t step = 0; step <= parentOf_.size(); ++step) {
            if (at == child) {
                return false;
            }
            const auto up = parentOf_.find(at);
            if (up == parentOf_.end()) {
                break;
            }
            at = up->second.parent;
        }
        if (parentOf_.size() < kMaxFolders) {
            parentOf_.emplace(child, FoundIn{parent, slot});
        }
        return true;
    }

  private:
    // Past this many folders no more are recorded (memory stays bounded); loops among the
    // ones recorded are still found.
    static constexpr std::size_t kMaxFolders = 1 << 20;
    struct FoundIn {
        std::uint64_t parent; // the folder
        std::uint64_t slot;   // the entry of that folder
    };
    std::mutex lock_;
    std::unordered_map<std::uint64_t, FoundIn> parentOf_; // folder -> where it was found
};

// Volume::CheckLinks over an ancestry: each link entered in order, the first refused one
// ending the listing at its index.
inline Status CheckLinksIn(Ancestry& ancestry, const std::vector<FolderLink>& links,
                           std::size_t& kept, Status listed) {
    for (const FolderLink& link : links) {
        if (link.index >= kept) {
            break; // a folder entry the listing does not hold (a fault came first)
        }
        if (!ancestry.Enter(link.parent, link.child, link.slot)) {
            kept = link.index;
            return Status::Damaged;
        }
    }
    return listed;
}

} // namespace plat::dos::image::detail
