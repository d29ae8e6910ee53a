// Small helpers the image readers share: little- and big-endian fields out of a buffer, a byte
// source that is a window of another, the DOS stamp packing, and a code point written as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/dos/images/image.h"

namespace plat::dos::image::detail {

inline std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Appends code point cp (at most U+10FFFF) to out as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t cp);

// True when [offset, offset + n) lies inside a run of `size` bytes (no overflow).
inline bool Fits(std::uint64_t offset, std::uint64_t n, std::uint64_t size) {
    return offset <= size && n <= size - offset;
}

// The bytes [start, start + length) of another source, as a source of their own.
std::shared_ptr<const ByteSource> MakeSliceSource(std::shared_ptr<const ByteSource> parent,
                                                  std::uint64_t start, std::uint64_t length);

// A broken-down local or recorded time, as the readers find it.
struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
struct DosStampWords {
    std::uint16_t date = 0, time = 0;
};
// The DOS words of that time; a year before 1980 gives 1980-01-01 00:00, one after 2107 gives
// 2107-12-31 23:58, a field out of its range gives the zero stamp.
DosStampWords PackDosStamp(const CivilTime& t);
// The host's local time of a UTC instant given as its civil fields.
CivilTime UtcToLocal(const CivilTime& utc, int offsetMinutes);

} // namespace plat::dos::image::detail
