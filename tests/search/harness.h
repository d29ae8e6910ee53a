// What the search tests share: a fresh drive C:, the program's surroundings of the engine
// (surroundings.h) and ways to fill the drive and read what the form shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/null/null_display.h"
#include "platform/display/null/script.h"
#include "platform/win.h"
#include "search/search.h"
#include "shell/tqwfind.h"
#include "surroundings.h"

namespace searchtest {

using surroundings::CountedMessages;
using surroundings::kCountedMessage;
using surroundings::kRootPattern;

// A folder made with mkdtemp, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir() : path_(surroundings::MakeTempFolder("tqw-search")) {}
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string ReadFile(const std::string& hostPath);
void WriteFile(const std::string& hostPath, std::string_view bytes);
// A committed fixture of tests/search/fixtures, by file name.
std::string Fixture(const std::string& name);

using Reader = int16_t (*)(LPCSTR);

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a path below C:'s folder, with '/' between folders ("DOCS/A.TXT").
    std::string host(const std::string& relative) const;
    void put(const std::string& relative, std::string_view bytes = "x");
    void putFixture(const std::string& fixture, const std::string& relative);

    static void useSpec(std::string_view spec) { surroundings::UseSpec(spec); }
    static void setArchiveSwitches(BOOL on) { surroundings::SetArchiveSwitches(on); }
    // The whole drive walked as the run's send walks it, from an empty Found list and zero
    // counts (the flag bBroken stays as it is); the Found list afterwards.
    static std::vector<std::string> searchDrive(std::string_view spec);
    // One reader on a file of the drive, as the walk hands it over.
    static void runReader(Reader reader, const char* dosPath);

    static std::vector<std::string> foundLines();
    static std::string fieldText(int16_t id);
    static std::vector<std::string> boxTexts();

    TempDir temp_;
    std::string root_; // C:'s folder
};

} // namespace searchtest
