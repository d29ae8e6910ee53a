// The search tests' surroundings.
#include "harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace searchtest {

// Gives each search test its own drive C: in a temporary folder, and helpers to fill it, run the
// search and read the results. SetUp must come first, since the helpers work on root_ and on the
// program's global window handles, counters and path buffer. A test then puts files, sets the spec
// and calls searchDrive or runReader, whose results are read back from the form's list. ReadFile
// returns an empty string for a missing file, which Fixture reports as a failure.
std::string ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Creates the folders on the way and replaces an existing file, so a test can put different bytes
// at the same path repeatedly.
void WriteFile(const std::string& hostPath, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Fixture(const std::string& name) {
    const std::string bytes =
        ReadFile(std::string(TQW_SOURCE_DIR) + "/tests/search/fixtures/" + name);
    EXPECT_FALSE(bytes.empty()) << "fixture " << name;
    return bytes;
}

std::vector<std::string> CommittedFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TQW_SOURCE_DIR) +
                                                                 "/tests/search/fixtures")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "make_fixtures.sh") {
            names.push_back(name);
        }
    }
    // directory_iterator gives no fixed order, and sorting makes runs comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void SearchTest::SetUp() {
    // With an empty path the folders below would become /env and /c at the host's root. The
    // assertion ends SetUp, and the test body is then not run.
    ASSERT_FALSE(temp_.Path().empty());
    surroundings::UseEnvironmentBelow(temp_.Path() + "/env");
    root_ = temp_.Path() + "/c";
    std::filesystem::create_directories(root_);
    plat::ResetUser();
    surroundings::UseDriveC(root_);
    ASSERT_TRUE(surroundings::MakeWindows());
    surroundings::ResetSearchState();
}

void SearchTest::TearDown() {
    plat::ResetUser();
    // These globals outlive the fixture object, so they are cleared to keep old handles from the
    // next test.
    hwMainForm = 0;
    hwDialog = 0;
}

std::string SearchTest::host(const std::string& relative) const {
    return root_ + "/" + relative;
}

void SearchTest::put(const std::string& relative, std::string_view bytes) {
    WriteFile(host(relative), bytes);
}

void SearchTest::putFixture(const std::string& fixture, const std::string& relative) {
    put(relative, Fixture(fixture));
}

std::vector<std::string> SearchTest::searchDrive(std::string_view spec) {
    useSpec(spec);
    // List and counters are global. Clearing them lets one test search repeatedly with different
    // specs without adding up results.
    SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
    lFound = 0;
    lArchiveFound = 0;
    surroundings::WalkDrive();
    return foundLines();
}

void SearchTest::runReader(Reader reader, const char* dosPath) {
    // The reader's only argument is the path, so the full name has to be in the global
    // tempfullname before the call. The Found list is not cleared here.
    makefullname(&tempfullname, dosPath);
    EXPECT_EQ(reader(dosPath), 0);
}

std::vector<std::string> SearchTest::foundLines() {
    return plat::script::listItems(GetDlgItem(hwDialog, IDC_FOUNDLIST));
}

std::string SearchTest::fieldText(int16_t id) {
    return plat::script::text(GetDlgItem(hwDialog, id));
}

std::vector<std::string> SearchTest::boxTexts() {
    std::vector<std::string> texts;
    for (const plat::script::MessageBoxRecord& box : plat::script::messageBoxes()) {
        texts.push_back(box.text);
    }
    return texts;
}

} // namespace searchtest
