// What the CUE sheet reader and the detection share about raw CD sectors.
#pragma once

#include <cstdint>

#include "platform/dos/images/image.h"

namespace plat::dos::image {

constexpr std::uint64_t kRawSectorBytes = 2352;
constexpr std::uint64_t kCookedSectorBytes = 2048;

// True when a raw sector's sync pattern starts at that byte.
bool HasRawSync(const ByteSource& raw, std::uint64_t at);

} // namespace plat::dos::image
