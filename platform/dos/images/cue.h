// CUE sheets: the text that names a CD image's data file and its tracks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/images/image.h"

namespace plat::dos::image {

// A CUE sheet is short: a longer file is not taken as one.
constexpr std::size_t kMostCueSheetBytes = 64 * 1024;

enum class TrackMode { Mode1Raw, Mode2Raw, Mode1Cooked };

// The first data track of a sheet: the file it is in, its sector format, and its sectors
// within that file (from the INDEX 01 of the track to the next track's in the same file).
struct CueDataTrack {
    std::string file;
    TrackMode mode = TrackMode::Mode1Raw;
    std::uint64_t firstSector = 0;
    std::optional<std::uint64_t> endSector; // none: to the end of the file
};

// True when the bytes read as a CUE sheet (text whose first command is one a sheet starts with).
bool LooksLikeCueSheet(std::span<const std::uint8_t> head);
// The sheet's first data track; nullopt with `why` when it names none or cannot be read.
std::optional<CueDataTrack> ParseCueSheet(std::string_view text, std::string& why);
// Opens the volume of the sheet read from `fd`, its data file found in the sheet's own folder.
std::unique_ptr<Volume> OpenCueSheet(int fd, const std::string& hostPath, std::string& why);

} // namespace plat::dos::image
