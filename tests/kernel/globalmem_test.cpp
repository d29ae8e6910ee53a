// Global memory: handles, lock counts, freeing, and failure under the test limit.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"

namespace {

// Each test starts and ends with no limit and frees what it allocated.
class GlobalMemory : public ::testing::Test {
  protected:
    // The count covers the whole process, so tests compare with this starting value and not with
    // zero.
    void SetUp() override { liveBefore_ = plat::LiveGlobalBlocks(); }
    void TearDown() override {
        // TearDown runs even when an ASSERT ends the test early, so a limit of 100 bytes cannot
        // carry over into the next test.
        plat::SetGlobalMemoryLimit(0);
        EXPECT_EQ(plat::LiveGlobalBlocks(), liveBefore_) << "a block was not freed";
    }
    int liveBefore_ = 0;
};

TEST_F(GlobalMemory, MovableBlockLocksUnlocksAndFrees) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(h, 0);
    EXPECT_EQ(plat::LiveGlobalBlocks(), liveBefore_ + 1);
    EXPECT_EQ(GlobalSize(h), 100U);

    auto* first = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(first, nullptr);
    std::memset(first, 'x', 100); // the whole block is the caller's
    EXPECT_EQ(GlobalLock(h), first) << "a second lock gives the same address";
    // The result tells whether the block is still locked, not whether the call worked: after two
    // locks the count goes 2 to 1 (TRUE), then 1 to 0 (FALSE).
    EXPECT_EQ(GlobalUnlock(h), TRUE) << "still locked once";
    EXPECT_EQ(GlobalUnlock(h), FALSE) << "the count reached zero";
    EXPECT_EQ(GlobalUnlock(h), FALSE) << "an unlocked block stays at zero";

    // GlobalFree gives 0 on success and the handle itself on failure, the reverse of what a
    // success flag would suggest.
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalLock(h), nullptr) << "a freed handle locks nothing";
    EXPECT_EQ(GlobalSize(h), 0U);
    EXPECT_EQ(GlobalFree(h), h) << "a second free fails";
}

TEST_F(GlobalMemory, BadHandlesFailEverywhere) {
    for (const HGLOBAL bad : {HGLOBAL{0}, HGLOBAL{0x7777}, HGLOBAL{0xFFFF}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalUnlock(bad), FALSE);
        EXPECT_EQ(GlobalSize(bad), 0U);
        // For handle 0 this result is 0 as well, so only the nonzero handles show here that the
        // free was refused.
        EXPECT_EQ(GlobalFree(bad), bad);
    }
}

TEST_F(GlobalMemory, ZeroInitClearsTheBlockAndFixedBlocksWorkAlike) {
    // Dirty a block first, so that a reused one would show its old bytes.
    const HGLOBAL dirty = GlobalAlloc(GMEM_MOVEABLE, 64);
    // Filled to its full 64 bytes, the same size as the blocks below, which gives the heap a good
    // chance to hand the same memory out again.
    std::memset(GlobalLock(dirty), 0xAA, 64);
    GlobalUnlock(dirty);
    GlobalFree(dirty);

    for (const UINT flags :
         {UINT(GMEM_MOVEABLE | GMEM_ZEROINIT), UINT(GMEM_FIXED | GMEM_ZEROINIT)}) {
        SCOPED_TRACE(flags);
        // A fixed block is also reached through GlobalLock here; its handle is not used as an
        // address.
        const HGLOBAL h = GlobalAlloc(flags, 64);
        ASSERT_NE(h, 0);
        const auto* bytes = static_cast<const unsigned char*>(GlobalLock(h));
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](unsigned char b) { return b == 0; }));
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), 0);
    }
}

TEST_F(GlobalMemory, FreedHandleIsNotGivenAtOnceToTheNextBlock) {
    const HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(a), 0);
    const HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 8);
    // The new handle must differ although the old one is free again. Otherwise code still holding
    // a would read or free b's block.
    EXPECT_NE(b, a);
    EXPECT_EQ(GlobalLock(a), nullptr) << "a stale handle reached the new block";
    GlobalFree(b);
}

TEST_F(GlobalMemory, LockedBlockCanBeFreed) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(GlobalMemory, AllocationFailsForZeroBytesAndPastTheLimit) {
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), 0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFFU), 0) << "a wild size must fail";

    plat::SetGlobalMemoryLimit(100);
    // The limit counts the bytes asked for: 60 + 41 = 101 is refused, 60 + 40 = 100 fits, and
    // after a is freed 40 + 60 = 100 fits again.
    const HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 60);
    ASSERT_NE(a, 0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 41), 0) << "would take the total to 101";
    EXPECT_EQ(plat::LiveGlobalBlocks(), liveBefore_ + 1) << "a failed allocation left a block";
    const HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 40);
    EXPECT_NE(b, 0) << "exactly at the limit";
    GlobalFree(a);
    const HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, 60);
    EXPECT_NE(c, 0) << "a freed block gives its bytes back";
    GlobalFree(b);
    GlobalFree(c);
}

TEST_F(GlobalMemory, ManyBlocksGetDistinctSixteenBitHandles) {
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < 1000; ++i) {
        handles.push_back(GlobalAlloc(GMEM_MOVEABLE, 1));
    }
    // Sorting a copy puts equal handles side by side for adjacent_find and the smallest in front,
    // so one comparison with 0 shows that none of the 1000 allocations failed.
    std::vector<HGLOBAL> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_NE(sorted.front(), 0);
    for (const HGLOBAL h : handles) {
        GlobalFree(h);
    }
}

} // namespace
