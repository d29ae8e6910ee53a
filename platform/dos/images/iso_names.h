// The long names of ISO 9660 entries: Rock Ridge's NM entries in a record's system use area,
// and Joliet's UCS-2 identifiers turned into UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/dos/images/image.h"

namespace plat::dos::image::detail {

// The bytes to skip at the start of every record's system use area when the root's "."
// record says the volume uses the system use sharing protocol (its "SP" entry); else none.
std::optional<std::size_t> RockRidgeSkip(std::span<const std::uint8_t> rootDotSystemUse);
// The Rock Ridge name of a record (its "NM" entries, through "CE" continuation areas), empty
// when it has none or one that is not a sound name.
std::string RockRidgeName(const ByteSource& src, std::uint32_t blockBytes,
                          std::span<const std::uint8_t> systemUse, std::size_t skip);
// Big-endian UCS-2 (UTF-16, pairs of surrogates joined) as UTF-8; empty when not sound.
std::string JolietToUtf8(std::span<const std::uint8_t> ucs2);

} // namespace plat::dos::image::detail
