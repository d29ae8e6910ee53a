// The hooks through which find first and the streams tell a recording what the walk listed
// and read (platform/dos/recording.cpp). Each costs one test of a pointer while nothing is
// recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <memory>

#include "platform/dos/backend.h"
#include "platform/dos/internal.h"

namespace plat::dos::detail {

// A folder find first listed: its canonical DOS path, its listing and, for a host folder, the
// open folder the entries' stamps and sizes are taken from (-1 for a served drive's, whose
// listing carries them, and says in `state` whether it could be listed whole).
void RecordFolder(std::string_view canonical, const Listing& listing, int folderFd,
                  ListingState state = ListingState::Whole);
// A host folder about to be listed, unchanged since the previous catalog listed it: its
// listing made of the recorded one (when find first records it, each entry is looked at once
// on the host, so that the new catalog has every file's stamp and size as they are now);
// nullptr when it must be listed. `st` is the open folder's stat.
ListingPtr ReuseUnchangedFolder(std::string_view canonical, const std::string& host,
                                const HostStat& st);
// A folder or file of that canonical path the host refused, with its errno.
void RecordRefusal(Refused what, std::string_view canonical, int error);
// A host file a stream is to open, unchanged since the previous catalog read it: its
// recorded bytes, to be read instead (and `recorded` its number for RecordRead); nullptr when
// it must be read from the host.
std::unique_ptr<DriveFile> ReuseUnchangedFile(const Resolved& file, int& recorded);
// The identity of a host file a stream opened, kept with its recorded reads.
void RecordIdentity(int file, int fd);
// A file a stream opened: a number for RecordRead, or -1 when nothing is recorded.
int RecordFileOpened(std::string_view canonical);
// Bytes a stream read of a recorded file at `offset`.
void RecordRead(int file, std::uint64_t offset, const void* bytes, std::size_t n);

} // namespace plat::dos::detail
