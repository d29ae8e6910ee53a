// read_fault OFFSET PROGRAM [ARG...]: runs PROGRAM with every positioned read (pread64) at
// OFFSET bytes or beyond failing with an I/O error, as a disk that fails in a file's middle,
// for the tests of the front end. Exits with 125 when the host offers no such filter.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tests/support/seccomp.h"

int main(int argc, char** argv) {
    constexpr int kCannot = 125;
    if (argc < 3) {
        std::fputs("usage: read_fault OFFSET PROGRAM [ARG...]\n", stderr);
        return kCannot;
    }
    char* end = nullptr;
    const unsigned long offset = std::strtoul(argv[1], &end, 10);
    if (*end != '\0' || !hostfault::RefusePreadsFrom(static_cast<std::uint32_t>(offset), EIO)) {
        std::fputs("read_fault: no filter\n", stderr);
        return kCannot;
    }
    execv(argv[2], argv + 2);
    std::perror("read_fault");
    return kCannot;
}
