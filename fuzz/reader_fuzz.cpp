// The fuzz targets' surroundings: those of the tests, made once and renewed now and then.
#include "fuzz/reader_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "search/search.h"
#include "shell/tqwfind.h"
#include "surroundings.h"

namespace fuzz {
namespace {

constexpr char kSpec[] = "*.*";
// Message boxes pile up in the null display's record; the windows are made afresh after
// this many runs.
constexpr int kRunsPerWindows = 4096;

std::string gFolder;
int gRuns = 0;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

void StartOnce() {
    gFolder = surroundings::MakeTempFolder("tqw-fuzz");
    if (gFolder.empty()) {
        Fail("no scratch folder");
    }
    surroundings::UseEnvironmentBelow(gFolder + "/env");
    surroundings::UseDriveC(gFolder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    });
}

void RenewWindows() {
    plat::ResetUser();
    if (!surroundings::MakeWindows()) {
        Fail("the windows could not be made");
    }
    surroundings::ResetSearchState();
    surroundings::UseSpec(kSpec);
    surroundings::SetArchiveSwitches(TRUE);
    bShowProgress = 1;
}

bool WriteInput(const std::string& hostPath, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(hostPath.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool whole = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && whole;
}

} // namespace

int RunReader(Reader reader, const char* extension, size_t shortestMember, const uint8_t* data,
              size_t size) {
    if (gFolder.empty()) {
        StartOnce();
    }
    if (gRuns++ % kRunsPerWindows == 0) {
        RenewWindows();
    }
    const std::string name = std::string("FUZZ") + extension;
    if (!WriteInput(gFolder + "/" + name, data, size)) {
        Fail("the input could not be written");
    }
    const std::string dosPath = "\\" + name;
    SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
    lFound = 0;
    lArchiveFound = 0;
    makefullname(&tempfullname, dosPath.c_str());
    reader(dosPath.c_str());
    // The input's own name matches *.* too; its line counts in lFound, not among the members.
    if (static_cast<size_t>(lArchiveFound) > size / shortestMember + 1) {
        Fail("more members listed than the input could hold");
    }
    return 0;
}

} // namespace fuzz
