// The read-ahead's hooks: what the layer's walking searches tell it, and the listings and
// folders it hands back. All of it runs on the layer's one thread; the pool that does the
// reading behind them is readahead_pool.h. Not for anyone outside platform/dos/.
//
// NOTE: a worker's listing is only ever served when the layer finds the folder as the listing
// was made of it (ListReadyFolder, ListKeptFolder): the walk's rules (what it enters, what it
// never follows) stay the layer's own, and the workers' jobs mirror them (readahead_pool.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/internal.h"

namespace plat::dos::detail {

// ---- The setting -------------------------------------------------------------------------
// The environment variable that sets it: "off" (or "0"), "one" (or "1"), "on"; unset or
// "auto", it follows the disk the drive's folder lives on; with processors to spare the
// workers list ahead from the first folder (the walk's thread is spared the listing's system
// time, warm cache or cold), else they are called in only while listings are slow (read from
// the disk), since on a warm cache and a busy processor listing is cheaper than handing over.
constexpr const char* kReadAheadVariable = "TQWFIND_READAHEAD";
enum class ReadAheadSetting { Auto, Off, OneFolder, Parallel };
ReadAheadSetting ParseReadAheadSetting(const char* text); // nullptr: Auto; unknown text: Auto

// ---- The layer's side: what the walk's searches tell the read-ahead ----------------------
// All on the layer's one thread. A search "walks" when it asks for every name, folders
// included, hidden and system entries left out: the system's walk searches so.
bool IsWalkingSearch(bool anyName, unsigned mask);
// A walking search began at a drive's root: what was queued for an earlier walk is dropped,
// the kinds of archive learned are forgotten, and the mode is taken from the setting and the
// disk the root lives on.
void BeginWalkAhead(const std::string& rootHost);
bool WalkAheadActive();
// A walking search listed a folder: what the walk will ask for in it is queued, unless a
// worker made that listing (and queued it already).
void QueueWalkAhead(const Listing& listing, std::size_t dosFolderLength, int depth);
// A worker's listing of a folder the layer is about to list, or nullptr. *folder, when asked,
// receives that folder as the worker opened it (inside the folder above it, no link
// followed), when the worker could keep it open: the worker's descriptor itself, shared with
// the jobs inside the folder.
// *spare, when given, is a listing no one holds any more, which the workers may take to list a
// later folder into (its storage serves again); it is left as it was when they have enough.
ListingPtr TakeFolderReadAhead(const std::string& host, bool* kindsCurrent,
                               std::shared_ptr<const HostFd>* folder = nullptr,
                               std::shared_ptr<Listing>* spare = nullptr);
// A search lets go of a folder a worker handed over open: when it holds the last reference, a
// worker closes it later (see ReadAhead::TakeFolder), else it goes here and now.
void LetGoOfWorkersFolder(std::shared_ptr<const HostFd> folder);
// The layer opens a file for a reader: its extension is learned and the walk has passed
// every job ahead of it. Answers the kind's number, for NoteSeekFromEnd (-1: none).
int NoteFileOpened(const std::string& host, std::string_view canonicalDosPath);
void NoteSeekFromEnd(int kind);
// The layer lists a folder from a worker's listing.
void NoteFolderReadTaken(const ListingPtr& listing, bool kindsCurrent);
// The layer listed a folder itself, in this time. The workers are called in only when a
// listing is slow (the disk is read): on a warm cache the walk is faster alone.
void NoteOwnListing(std::chrono::steady_clock::duration took);

} // namespace plat::dos::detail
