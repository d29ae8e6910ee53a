// The interest tqwfind-cli tells the DOS layer before a search: what the run's template and
// archive switches can find, asked of the walk's own rule.
#pragma once

namespace cli {

// Sets the interest of the search that follows, unless TQWFIND_CATALOG_PRUNE is "off" (every
// entry of the catalogs drive is then served, as the desktop program is served).
void TellRunInterest();

// Has the archive readers tell the recording that follows what they compare of each archive,
// so that its catalog can tell which archives a search can find anything in.
void WatchArchivesForRecording();

} // namespace cli
