// Each reader lists what other listers list, less the folder entries: unzip -Z1 for ZIP,
// lsar for LZH, ARJ and ARC, on every fixture of those kinds.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/handbuilt.h"
#include "harness.h"
#include "search/text.h"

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

const std::vector<std::string> kCommitted = {
    "zip_members.zip",
    "zip_deferred_sizes.zip",
    "zip_zip64_forced.zip",
    "zip_encrypted_descriptors.zip",
    "zip_bsdtar_descriptors.zip",
    "zip_python_unseekable_utf8.zip",
    "zip_python_utf8_folders.zip",
    "zip_self_extracting.zip",
    "zip_jar_descriptors.zip",
    "zip_apk_nameless_alignment_entry.zip",
    "arc_members.arc",
    "arj_long_fixed_header.arj",
    "arj_folder_entries.arj",
    "arj_chapters.arj",
    "lzh_members.lzh",
    "lzh_fourteen_char_name.lzh",
    "lzh_level1_folders.lzh",
    "lzh_level1_name_in_extended_header.lzh",
    "lzh_level2_folders.lzh",
};

class Listings : public SearchTest {};

TEST_F(Listings, EachReaderListsWhatOtherListersList) {
    std::vector<std::pair<std::string, std::string>> fixtures;
    for (const std::string& name : kCommitted) {
        fixtures.emplace_back(name, Fixture(name));
    }
    for (const char* name :
         {"arc_method1_header.arc", "lzh_level3_folders.lzh", "zip_unicode_path_field.zip"}) {
        for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
            if (f.name == name) {
                fixtures.emplace_back(f.name, f.bytes);
            }
        }
    }
    ASSERT_EQ(fixtures.size(), kCommitted.size() + 3);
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
