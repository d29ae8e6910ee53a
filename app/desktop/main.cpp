// The desktop program: starts the platform and hands over to the system's WinMain.
#include <string>

#include "platform/display/display.h"
#include "platform/display/null/script.h"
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
    plat::ResetUser();
    plat::WriteFirstWinIni();
    plat::dos::LoadDriveTable();
    plat::dos::SetFindDetail(plat::dos::FindDetail::NamesOnly);
    HINSTANCE hPrevInstance = 0;
    HINSTANCE hInst = plat::StartTask(&hPrevInstance);
    plat::BindResources(hInst, TqwfindResources());
    std::string commandLine = JoinArguments(argc, argv);
    int16_t status = WinMain(hInst, hPrevInstance, commandLine.data(), SW_SHOWNORMAL);
    plat::EndTask();
    // NOTE: on the headless display no one can ever type, so running out of input there is
    // the program's normal end, not a failure.
    if (plat::script::starved() && status == plat::script::kStarvedExitCode) {
        return 0;
    }
    return status;
}
