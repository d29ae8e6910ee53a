// Global memory: blocks reached through 16-bit handles, locked while in use.
// Blocks never move here, so a movable block's address is the same at every lock; the lock
// count is kept all the same, so GlobalUnlock answers as Windows does.
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "platform/kernel/kernel.h"
#include "platform/kernel/state.h"

namespace {

// The largest block handed out. Our own bound: a wild size fails as it would have on a
// Windows 3.0 machine instead of taking the host's memory.
constexpr DWORD kLargestBlock = 16U * 1024U * 1024U;
constexpr HGLOBAL kLastHandle = 0xFFFF;
constexpr WORD kMostLocks = 0xFFFF; // the lock count stays there rather than wrap to 0

using plat::kernel::Block;
using plat::kernel::Heap;

Heap& TheHeap() {
    return plat::kernel::State().heap;
}

Block* FindBlock(HGLOBAL h) {
    auto& blocks = TheHeap().blocks;
    const auto it = blocks.find(h);
    return it != blocks.end() ? &it->second : nullptr;
}

// The next handle not in use, after the last one issued, so a freed handle is not at once
// given to another block (a stale handle then fails instead of reaching the wrong block).
HGLOBAL NextFreeHandle(Heap& heap) {
    HGLOBAL h = heap.lastIssued;
    for (DWORD tries = 0; tries < kLastHandle; ++tries) {
        h = h == kLastHandle ? 1 : static_cast<HGLOBAL>(h + 1);
        if (heap.blocks.count(h) == 0) {
            return h;
        }
    }
    return 0;
}

bool WithinLimit(const Heap& heap, DWORD bytes) {
    if (bytes == 0 || bytes > kLargestBlock) {
        return false;
    }
    return heap.limit == 0 ||
           (heap.liveBytes <= heap.limit && bytes <= heap.limit - heap.liveBytes);
}

} // namespace

HGLOBAL GlobalAlloc(UINT wFlags, DWORD dwBytes) {
    Heap& heap = TheHeap();
    if (!WithinLimit(heap, dwBytes)) {
        return 0;
    }
    const HGLOBAL h = NextFreeHandle(heap);
    if (h == 0) {
        return 0;
    }
    Block block;
    block.data.reset(new (std::nothrow) std::byte[dwBytes]);
    if (!block.data) {
        return 0;
    }
    if ((wFlags & GMEM_ZEROINIT) != 0) {
        std::memset(block.data.get(), 0, dwBytes);
    }
    block.size = dwBytes;
    heap.blocks.emplace(h, std::move(block));
    heap.lastIssued = h;
    heap.liveBytes += dwBytes;
    return h;
}

LPVOID GlobalLock(HGLOBAL hMem) {
    Block* block = FindBlock(hMem);
    if (block == nullptr) {
        return nullptr;
    }
    if (block->locks < kMostLocks) {
        ++block->locks;
    }
    return block->data.get();
}

// TRUE while the block stays locked, FALSE once its lock count is 0 (or for a bad handle).
BOOL GlobalUnlock(HGLOBAL hMem) {
    Block* block = FindBlock(hMem);
    if (block == nullptr || block->locks == 0) {
        return FALSE;
    }
    --block->locks;
    return block->locks != 0 ? TRUE : FALSE;
}

// A locked block is freed too: its owner is done with it whatever its lock count.
HGLOBAL GlobalFree(HGLOBAL hMem) {
    Heap& heap = TheHeap();
    const auto it = heap.blocks.find(hMem);
    if (it == heap.blocks.end()) {
        return hMem;
    }
    heap.liveBytes -= it->second.size;
    heap.blocks.erase(it);
    return 0;
}

DWORD GlobalSize(HGLOBAL hMem) {
    const Block* block = FindBlock(hMem);
    return block != nullptr ? block->size : 0;
}

namespace plat {

int LiveGlobalBlocks() {
    return static_cast<int>(TheHeap().blocks.size());
}

void SetGlobalMemoryLimit(DWORD bytes) {
    TheHeap().limit = bytes;
}

} // namespace plat
