// What the shell's tests share: a fresh platform and fresh system state for each test, drives
// on temporary folders, the profile file, and a scripted user whose steps run one per wait.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/null/script.h"
#include "platform/win.h"
#include "search/search.h"
#include "shell/tqwfind.h"

namespace shelltest {

constexpr HINSTANCE kInstance = 1;
constexpr HINSTANCE kEarlierInstance = 2;

// The user: a list of actions, one run at each wait of the program. An action given a
// condition waits (one wait at a time) until it holds; a condition that never holds fails the
// test after kMostWaits waits and drops the rest, so the program starves and ends.
class User {
  public:
    static constexpr int kMostWaits = 20000;
    using Action = std::function<void()>;
    using Condition = std::function<bool()>;

    User& then(Action action);
    User& when(Condition ready, Action action);
    void start(); // hands the first action to the null display
    bool finished() const { return entries_.empty(); }

  private:
    struct Entry {
        Condition ready;
        Action action;
    };
    void runNext();
    std::deque<Entry> entries_;
    int waits_ = 0;
};

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A drive backed by a fresh folder; the drive table holds every drive made so far.
    std::string makeDrive(char letter);
    void makeFile(char letter, const std::string& path, const std::string& content = "data");
    // RIDEZUW.INI in the Windows directory.
    std::string iniPath() const;
    void writeIni(const std::string& text) const;
    bool iniExists() const;
    std::map<std::string, std::string> iniValues() const; // key=value lines of the file

    // Runs the program with the user's script; the result is WinMain's.
    int16_t run(HINSTANCE hPrevInstance = 0);
    // Callback instances made since the test began and not yet freed.
    int liveInstances() const { return plat::LiveProcInstances() - instancesAtStart_; }

    User user;
    std::string root_;
    std::vector<plat::dos::Drive> drives_;
    int instancesAtStart_ = 0;
};

// ---- What the user sees and does ---------------------------------------------------------------
HWND control(int16_t id);
std::string textOf(int16_t id);
std::vector<std::string> foundLines();
std::vector<std::string> selectedDriveLetters(); // upper case, in list order
bool isBusy();
// Clicks the Drive list entries whose selection differs from the wanted letters.
void pickDrives(const std::string& letters);
// Common scripts: fill in the form and press Enter; choose Search > Exit.
void searchFor(User& user, const std::string& spec, const std::string& letters);
void exitProgram();
UINT menuState(WORD id); // MF_GRAYED | MF_DISABLED bits of a menu item
// Replaces the clipboard's contents with text in each of the formats, as another program would.
void putOnClipboard(const char* text, std::initializer_list<UINT> formats = {CF_TEXT});
void openMenuBar(); // what opening the menu bar does: WM_INITMENU with the bar's menu

// Records every text set on a window (WM_SETTEXT) by subclassing it.
class TextLog {
  public:
    void watch(HWND hwnd);
    const std::vector<std::string>& texts(HWND hwnd) const;
};

// Records the WM_COMMAND messages that reach the main window, then lets it handle them.
struct CommandRecord {
    WPARAM wParam;
    LPARAM lParam;
};
void spyOnMainWindow();
const std::vector<CommandRecord>& commandsSeen();
std::vector<WPARAM> commandIdsSeen();

} // namespace shelltest
