// Host faults made to order for the tests of several layers: from the moment one of these is
// installed, the host itself refuses some system calls with an error (a seccomp filter, which
// lasts as long as the process, so tests install them in a child process of their own).
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace hostfault {

// The host's architecture as seccomp names it; 0 where the filters are not made for it.
#if defined(__x86_64__)
inline constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t kArch = 0;
#endif

// Installs the filter `decide`, which starts with the call's number loaded, behind a check
// of the architecture (calls of another one pass). False when the host offers no such filter.
// Nothing is allocated: the tests install filters in a child forked from a process that may
// have threads.
inline bool InstallFilter(std::initializer_list<sock_filter> decide) {
    constexpr size_t kMostInstructions = 32;
    const sock_filter checkArch[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    std::array<sock_filter, kMostInstructions> program{};
    if (kArch == 0 || std::size(checkArch) + decide.size() > program.size()) {
        return false;
    }
    const auto end = std::copy(std::begin(checkArch), std::end(checkArch), program.begin());
    std::copy(decide.begin(), decide.end(), end);
    const sock_fprog filter = {static_cast<unsigned short>(std::size(checkArch) + decide.size()),
                               program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Where seccomp_data holds the low half of argument `arg`, on the little-endian hosts the
// filters are made for.
constexpr std::uint32_t ArgLow(unsigned arg) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * arg);
}

// The host refuses `call` with `error`, only when the bits of `flags` are all set in its
// argument `arg` where flags is not 0.
inline bool RefuseCall(long call, int error, unsigned arg = 0, std::uint32_t flags = 0) {
    return InstallFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(arg)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, flags),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flags, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

// Every read of a descriptor numbered `lowest` or higher (read, pread64, readv, preadv,
// preadv2) fails with `error`.
inline bool RefuseReadsFrom(int lowest, int error = EIO) {
    return InstallFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_readv, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_preadv, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_preadv2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(0)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, static_cast<std::uint32_t>(lowest), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

// Every positioned read (pread64) at `offset` or beyond fails with `error`, so that a file
// reads well up to there and fails in its middle as a failing disk does. Offsets up to 4 GiB.
inline bool RefusePreadsFrom(std::uint32_t offset, int error = EIO) {
    constexpr unsigned kOffsetArg = 3; // pread64(fd, buffer, count, offset)
    return InstallFilter({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(kOffsetArg) + sizeof(std::uint32_t)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2), // the high half: beyond 4 GiB fails
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(kOffsetArg)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, offset, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
}

} // namespace hostfault
