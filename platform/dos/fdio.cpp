/*
 * Loops over pread and write until the whole span is moved, resuming after short counts and
 * retrying calls that a signal interrupted.
 */
#include "platform/dos/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace plat::dos::detail {

bool ReadExactlyAt(int fd, std::uint64_t offset, std::size_t n, std::string& into) {
    into.resize(n);
    std::size_t got = 0;
    while (got < n) {
        // Leaves the descriptor's own position alone; with n 10 and got 4, asks for 6 bytes at
        // offset + 4.
        const ssize_t r = pread(fd, into.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // At 0, the end of the file, errno is not set, and `into` keeps size n though only `got`
        // bytes were read.
        if (r <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A count of 0 sets no errno, so the caller would otherwise see a stale one.
                errno = ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace plat::dos::detail
