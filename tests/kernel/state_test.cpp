// ResetKernel: the kernel starts over as at the process's start, whatever was left open.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/state.h"
#include "tests/kernel/support.h"

namespace {

using kerneltest::TempFolder;
using kerneltest::WriteWhole;

void SomeProc() {}

TEST(ResetKernel, DropsOpenFilesBlocksAndCallbackInstances) {
    TempFolder drive;
    WriteWhole(drive / "A.TXT", "a");
    plat::dos::SetDriveTable({{'C', drive.Path()}});

    const HFILE first = _lopen("C:\\A.TXT", OF_READ);
    const HFILE second = _lopen("C:\\A.TXT", OF_READ);
    ASSERT_NE(first, HFILE_ERROR);
    ASSERT_NE(second, HFILE_ERROR);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, 0);
    MakeProcInstance(SomeProc, 1);

    plat::ResetKernel();

    EXPECT_EQ(_lclose(second), HFILE_ERROR); // no longer open
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(plat::LiveGlobalBlocks(), 0);
    EXPECT_EQ(plat::LiveProcInstances(), 0);
    // Handles are given from the lowest again.
    const HFILE again = _lopen("C:\\A.TXT", OF_READ);
    EXPECT_EQ(again, first);
    EXPECT_EQ(_lclose(again), 0);
    plat::ResetKernel();
}

} // namespace
