// Each reader lists what other listers list, less the folder entries: unzip -Z1 for ZIP,
// lsar for LZH, ARJ and ARC, on every fixture of those kinds.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "search/text.h"
#include "tests/support/handbuilt.h"

namespace searchtest {
namespace {

using Lines = std::vector<std::string>;

// Runs a lister on a file; its output lines (names in UTF-8). Empty when it did not run.
Lines ListWith(const std::string& command, const std::string& hostPath, bool firstIsTitle) {
    const std::string line = "LC_ALL=C.UTF-8 " + command + " '" + hostPath + "' 2>/dev/null";
    FILE* pipe = popen(line.c_str(), "r"); // NOLINT(cert-env33-c): the real lister is the test
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char chunk[4096];
    for (size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        out.append(chunk, n);
    }
    pclose(pipe);
    Lines lines;
    size_t start = 0;
    for (size_t end = 0; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    if (firstIsTitle && !lines.empty()) {
        lines.erase(lines.begin());
    }
    return lines;
}

// A lister's name as the system shows it: in the ANSI code page; no folders, no ARJ chapter
// labels ("<<<001>>>").
bool bAsShown(std::string& name) {
    if (name.empty() || name.back() == '/' || name.starts_with("<<<")) {
        return false;
    }
    name.resize(
        static_cast<size_t>(nUtf8ToAnsiInPlace(name.data(), static_cast<int>(name.size()))));
    return true;
}

struct Lister {
    std::string extension;
    Reader reader;
    std::string command;
    bool firstIsTitle;
};

const std::vector<Lister> kListers = {
    {".zip", processzip, "unzip -Z1", false},
    {".lzh", processlzh, "lsar", true},
    {".arj", processarj, "lsar", true},
    {".arc", processarc, "lsar", true},
};

// Committed fixtures the other listers cannot stand for: empty archives list nothing, and
// unzip takes the end signature inside that archive's comment for the archive's end.
const std::vector<std::string> kNotListed = {
    "arc_empty.arc",
    "lzh_empty.lzh",
    "zip_empty.zip",
    "zip_python_comment_with_end_signature.zip",
};

class Listings : public SearchTest {};

TEST_F(Listings, EachReaderListsWhatOtherListersList) {
    std::vector<std::pair<std::string, std::string>> fixtures;
    const std::vector<std::string> committed = CommittedFixtures();
    for (const std::string& name : kNotListed) {
        ASSERT_NE(std::find(committed.begin(), committed.end(), name), committed.end()) << name;
    }
    for (const std::string& name : committed) {
        if (std::find(kNotListed.begin(), kNotListed.end(), name) == kNotListed.end()) {
            fixtures.emplace_back(name, Fixture(name));
        }
    }
    for (const char* name :
         {"arc_method1_header.arc", "lzh_level3_folders.lzh", "zip_unicode_path_field.zip"}) {
        for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
            if (f.name == name) {
                fixtures.emplace_back(f.name, f.bytes);
            }
        }
    }
    ASSERT_EQ(fixtures.size(), committed.size() - kNotListed.size() + 3);
    setArchiveSwitches(TRUE);
    useSpec("*.*");
    for (const auto& [name, bytes] : fixtures) {
        SCOPED_TRACE(name);
        const Lister* lister = nullptr;
        for (const Lister& l : kListers) {
            if (name.ends_with(l.extension)) {
                lister = &l;
            }
        }
        ASSERT_NE(lister, nullptr);
        put("LISTED.X", bytes);
        Lines expected;
        for (std::string listed :
             ListWith(lister->command, host("LISTED.X"), lister->firstIsTitle)) {
            if (bAsShown(listed)) {
                expected.push_back(listed);
            }
        }
        ASSERT_FALSE(expected.empty()) << lister->command << " listed nothing";
        SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_RESETCONTENT, 0, 0);
        runReader(lister->reader, "\\LISTED.X");
        Lines got;
        for (std::string line : foundLines()) {
            const size_t at = line.find(" found in ");
            if (at == std::string::npos) {
                continue; // the archive's own line
            }
            line.resize(at);
            for (char& c : line) {
                c = c == '\\' ? '/' : c; // LZH folders, shown with '\'
            }
            got.push_back(line);
        }
        EXPECT_EQ(got, expected);
    }
}

} // namespace
} // namespace searchtest
