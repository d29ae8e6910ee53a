// Which drives a run searches: the drive table it runs with and the letters to select.
#pragma once

#include <string>
#include <vector>

#include "app/cli/options.h"
#include "platform/dos/dos.h"

namespace cli {

struct DrivePlan {
    std::vector<plat::dos::Drive> table; // the drive table of the run
    std::vector<char> selected;          // letters to select; empty: the saved selection
};

// Whether the run starts from the drive table of WIN.INI: without any drive on the command
// line, and for --drive L and --all-drives.
bool NeedsDriveTable(const Options& options);

// The run's drives: the loaded table (when NeedsDriveTable) with each --drive L=DIR in it,
// each folder after SPEC on the next free letter (C: to Z:, then A: and B:). False with the
// reason in error for a letter that is in no table or more folders than free letters.
bool PlanDrives(const Options& options, const std::vector<plat::dos::Drive>& loaded,
                DrivePlan& plan, std::string& error);

} // namespace cli
