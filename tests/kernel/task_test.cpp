// The instance lock across processes, and callback instances.
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "tests/kernel/support.h"

namespace {

using kerneltest::ScopedEnv;
using kerneltest::TempFolder;

// Sets StartTask and EndTask against lock files that separate processes, forked by
// OtherProcessTriesLock and OtherHolder, probe or hold with flock, so the lock is contested across
// real process boundaries. The InstanceLock fixture points XDG_RUNTIME_DIR and WINDIR at temporary
// folders, and its TearDown ends the task while both are still in place. The ProcInstances test
// stands apart and follows MakeProcInstance and FreeProcInstance through changes in a live count.
constexpr int kLockTaken = 0;
constexpr int kLockBusy = 1;

// Another process tries the lock file once: kLockTaken or kLockBusy. The child makes only
// system calls, as a child of a forked test process must.
int OtherProcessTriesLock(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A fresh open is needed: flock belongs to the open file description, so a descriptor
        // inherited over fork would share the parent's lock. Without O_CREAT a missing file also
        // counts as busy, hence the callers' check that it exists.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? kLockTaken : kLockBusy);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // -1 equals neither constant, so a child killed by a signal fails either expectation.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another process that holds the lock until Release; it has the lock once the constructor
// returns.
class OtherHolder {
  public:
    explicit OtherHolder(const std::string& path) {
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                _exit(1);
            }
            char byte = 'y';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1); // returns when the parent closes its end
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 0;
        // The parent has closed its own copy of the write end; otherwise a child that died early
        // would leave this read blocked forever.
        held_ = ::read(ready[0], &byte, 1) == 1; // 0 when the child died without the lock
        ::close(ready[0]);
        EXPECT_TRUE(held_) << "the other process could not take the lock";
    }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;
    ~OtherHolder() { Release(); }
    // Closing the pipe ends the child's read, and its exit drops the lock. Waiting for that exit
    // lets the caller take the lock as soon as this returns.
    void Release() {
        if (release_ >= 0) {
            ::close(release_);
            // Keeps the destructor from closing and waiting a second time after an explicit
            // Release.
            release_ = -1;
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

class InstanceLock : public ::testing::Test {
  protected:
    void TearDown() override { plat::EndTask(); }
    std::string LockPath() const { return runtime_ / "tqwfind.lock"; }

    // The folders come before the variables, whose initializers read their paths; destruction in
    // reverse restores the environment before the folders go.
    TempFolder runtime_;
    TempFolder windows_;
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.Path()};
    // "win" is not created here, so a lock file found in it shows that StartTask made the
    // directory.
    ScopedEnv windirEnv_{"WINDIR", windows_ / "win"};
};

TEST_F(InstanceLock, FirstCopyHoldsTheLockUntilItEnds) {
    // Starts non-zero so that a 0 afterwards must have been written by StartTask.
    HINSTANCE previous = 0xBAD;
    EXPECT_NE(plat::StartTask(&previous), 0);
    EXPECT_EQ(previous, 0);
    ASSERT_TRUE(std::filesystem::exists(LockPath()));
    EXPECT_EQ(OtherProcessTriesLock(LockPath()), kLockBusy);

    plat::StartTask(&previous);
    EXPECT_EQ(previous, 0) << "starting again in the same process is no second copy";

    plat::EndTask();
    EXPECT_EQ(OtherProcessTriesLock(LockPath()), kLockTaken);
}

TEST_F(InstanceLock, LaterCopySeesTheEarlierOne) {
    {
        OtherHolder other(LockPath());
        HINSTANCE previous = 0;
        EXPECT_NE(plat::StartTask(&previous), 0);
        EXPECT_NE(previous, 0);
    }
    HINSTANCE previous = 0xBAD;
    // No EndTask comes between the two starts: the first one found the lock held, and this one has
    // to try again.
    plat::StartTask(&previous);
    EXPECT_EQ(previous, 0) << "the earlier copy has ended";
}

TEST_F(InstanceLock, WithoutARuntimeFolderTheLockLivesInTheWindowsDirectory) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    HINSTANCE previous = 0xBAD;
    plat::StartTask(&previous);
    EXPECT_EQ(previous, 0);
    const std::string path = windows_ / "win/tqwfind.lock";
    ASSERT_TRUE(std::filesystem::exists(path)) << "the Windows directory was not made";
    EXPECT_EQ(OtherProcessTriesLock(path), kLockBusy);
}

TEST_F(InstanceLock, ALinkAtTheLocksPathIsNotFollowed) {
    const std::string target = runtime_ / "elsewhere";
    std::filesystem::create_symlink(target, LockPath()); // dangling
    HINSTANCE previous = 0xBAD;
    EXPECT_NE(plat::StartTask(&previous), 0);
    EXPECT_EQ(previous, 0) << "a copy without its lock still runs";
    EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target was created";
    EXPECT_TRUE(std::filesystem::is_symlink(LockPath()));
}

void ProcA() {}
void ProcB() {}

TEST(ProcInstances, AreTheProcedureAndCountedUntilFreed) {
    const int before = plat::LiveProcInstances();
    const FARPROC a = MakeProcInstance(ProcA, 1);
    EXPECT_EQ(a, &ProcA);
    // The same procedure made twice counts twice, so two procedures give before + 3.
    const FARPROC a2 = MakeProcInstance(ProcA, 1);
    const FARPROC b = MakeProcInstance(ProcB, 1);
    EXPECT_EQ(plat::LiveProcInstances(), before + 3);
    EXPECT_EQ(MakeProcInstance(nullptr, 1), nullptr);
    EXPECT_EQ(plat::LiveProcInstances(), before + 3) << "null is no instance";

    FreeProcInstance(a);
    FreeProcInstance(b);
    // The surplus free must not use up ProcA's remaining count: 3 made less a and b leaves before
    // + 1, which a2 then clears.
    FreeProcInstance(b); // one too many: changes nothing
    FreeProcInstance(nullptr);
    EXPECT_EQ(plat::LiveProcInstances(), before + 1);
    FreeProcInstance(a2);
    EXPECT_EQ(plat::LiveProcInstances(), before);
}

} // namespace
