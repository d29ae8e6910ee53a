// The desktop program: starts the platform and hands over to the system's WinMain.
#include <cstdio>
#include <string>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/sdl/sdl_display.h"
#include "platform/kernel/first_start.h"
#include "platform/win.h"
#include "shell/tqwfind.h"

namespace {

// The command line as one text; WinMain takes it and ignores it.
std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty()) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // The Windows directory is set up on the first start, with a window or without one.
    plat::WriteFirstWinIni();
    // Said before any window opens, so a list that cannot serve is said with a window or without.
    if (std::string zipNamesFault; !plat::dos::LoadZipNames(zipNamesFault)) {
        std::fprintf(stderr, "tqwfind: %s; only .ZIP files are read as ZIP archives\n",
                     zipNamesFault.c_str());
    }
    std::string whyNot;
    std::unique_ptr<plat::Display> display = plat::MakeSdlDisplay(&whyNot);
    if (display == nullptr) {
        std::fprintf(
            stderr,
            "tqwfind: no window can be opened (%s); to search from a terminal, use tqwfind-cli\n",
            whyNot.c_str());
        return 1;
    }
    plat::ResetUser();
    plat::SetDisplay(std::move(display));
    plat::dos::LoadDriveTable();
    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);
    HINSTANCE hPrevInstance = 0;
    HINSTANCE hInst = plat::StartTask(&hPrevInstance);
    plat::BindResources(hInst, TqwfindResources());
    std::string commandLine = JoinArguments(argc, argv);
    int16_t status = WinMain(hInst, hPrevInstance, commandLine.data(), SW_SHOWNORMAL);
    plat::EndTask();
    plat::SetDisplay(nullptr); // the host windows close before the program ends
    return status;
}
