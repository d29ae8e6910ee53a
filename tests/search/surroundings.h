// The surroundings of the search engine as the program gives them, for the tests, the fuzz
// targets and the engine benchmark: drive C: on a host folder, a main window whose
// WM_SEARCHDIR walks, and a main form holding the Found list (111), the Current field (115)
// and the two counts (122, 123). No test framework here.
#pragma once

#include <string>
#include <string_view>

#include "platform/win.h"

namespace surroundings {

constexpr char kRootPattern[] = "\\*.*";
// A main window message that only counts itself (the yield loop's tests).
constexpr UINT kCountedMessage = WM_USER + 1;
int CountedMessages();

// A folder made with mkdtemp below $TMPDIR (else /tmp); "" when it could not be made.
std::string MakeTempFolder(std::string_view prefix);
// $WINDIR, $XDG_CONFIG_HOME, $XDG_RUNTIME_DIR and $HOME set to folders below base.
void UseEnvironmentBelow(const std::string& base);
// The drive table holds only C: on hostFolder; C: is current and the drive text is "C:".
void UseDriveC(const std::string& hostFolder);

// After plat::ResetUser: the main window (its WM_SEARCHDIR walks unless bBroken is set, its
// Cancel command sets bBroken) and the main form; sets hInstance, hwMainForm, hwDialog,
// nFoundBoxRows and the two cursors. False when a window could not be made.
bool MakeWindows();

// Counters, flags and switches as at the start of a run; the Found list emptied.
void ResetSearchState();
// The template built from spec as the run builds it (upper-cased first).
void UseSpec(std::string_view spec);
void SetArchiveSwitches(BOOL on);
// The whole current drive walked as the run's send walks it.
void WalkDrive();

} // namespace surroundings
