// The names in FAT directory entries: the 8.3 name and the volume label from their blank
// padded fields, and the long name that VFAT keeps in the entries before an 8.3 entry.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace plat::dos::image::detail {

// NAME.EXT from an entry's 8.3 fields, blanks dropped (a first byte of 0x05 stands for 0xE5).
std::string ShortName(std::span<const std::uint8_t> entry);
// The 8.3 name in the letter case that the entry's case flags keep (the base, the extension
// or both in lower case, as hosts that keep case without a long name write them); empty when
// the entry has no such flag.
std::string CasedShortName(std::span<const std::uint8_t> entry);
// The eleven bytes of a volume-label entry, trailing blanks dropped.
std::string LabelName(std::span<const std::uint8_t> entry);

// Gathers the long-name entries before an 8.3 entry; the name counts only when the entries
// come in order, complete, and carry the checksum of that 8.3 entry.
class LongNameGatherer {
  public:
    void Reset();
    void Add(std::span<const std::uint8_t> entry);
    // The long name for the 8.3 entry that follows, in UTF-8 (empty when none); starts anew.
    std::string Take(std::span<const std::uint8_t> shortEntry);

  private:
    std::u16string name_;       // the characters gathered so far, in the name's order
    int expected_ = 0;          // the order number of the next entry wanted; 0: none wanted
    std::uint8_t checksum_ = 0; // the checksum all entries of this name carry
    bool complete_ = false;     // the entry of order 1 was gathered
};

} // namespace plat::dos::image::detail
