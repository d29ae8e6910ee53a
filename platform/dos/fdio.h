// Whole reads and writes of a host descriptor, past interruptions and short counts: for the
// catalog files and their spills, which are read and written in large pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::dos::detail {

// Reads exactly `n` bytes at `offset` of fd into `into` (replaced); false on a fault or when
// the file ends first.
bool ReadExactlyAt(int fd, std::uint64_t offset, std::size_t n, std::string& into);
// Writes all of `bytes` to fd; false with errno on a fault (a full disk: ENOSPC also when the
// host wrote nothing and said no error).
bool WriteAll(int fd, std::string_view bytes);

} // namespace plat::dos::detail
