// What the detection asks of an MBR disk image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/images/image.h"

namespace plat::dos::image {

struct Partition {
    std::uint64_t start = 0, length = 0; // in bytes
};
// The first partition of a FAT type in the image's partition table; nullopt with `why`.
std::optional<Partition> FirstFatPartition(const ByteSource& src, std::string& why);

} // namespace plat::dos::image
