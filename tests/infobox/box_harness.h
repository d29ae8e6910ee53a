// What the information box tests share: a drive with files of known size and stamp and a
// real ZIP archive, lines put into the Found list, and what the box shows.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "infobox/infobox.h"
#include "tests/infobox/stamps.h"
#include "tests/shell/harness.h"

namespace infoboxtest {

// The archive made by zip for the readers' tests (recipe tests/search/fixtures/).
inline std::string FixtureArchive() {
    return TQW_SOURCE_DIR "/tests/search/fixtures/zip_members.zip";
}

inline void AddFoundLine(const std::string& line) {
    SendDlgItemMessage(hwDialog, IDC_FOUNDLIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(line.c_str()));
}

inline HWND InfoBox() {
    return plat::script::activeModal();
}

inline HWND BoxItem(int16_t id) {
    return GetDlgItem(InfoBox(), id);
}

inline void ClickBox(int16_t id) {
    plat::script::click(BoxItem(id));
}

inline void OpenGetInfo() {
    EXPECT_TRUE(plat::script::chooseMenu(hwMainForm, "Search", "Get Info..."));
}

// Everything the box shows of one line.
struct Shown {
    std::string position;
    std::string name, size, stamp;
    std::string archiveName, archiveSize, archiveStamp;
    bool previous = false, next = false, run = false; // enabled
    bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.position << " | " << s.name << " | " << s.size << " | " << s.stamp
               << " | " << s.archiveName << " | " << s.archiveSize << " | " << s.archiveStamp
               << " | prev " << s.previous << " next " << s.next << " run " << s.run << "}";
}

inline Shown ShownInBox() {
    using plat::script::isEnabled;
    using plat::script::text;
    return {text(BoxItem(IDC_INFOPOSITION)),  text(BoxItem(IDC_INFOFILENAME)),
            text(BoxItem(IDC_INFOFILESIZE)),  text(BoxItem(IDC_INFOSTAMP)),
            text(BoxItem(IDC_INFOARCNAME)),   text(BoxItem(IDC_INFOARCSIZE)),
            text(BoxItem(IDC_INFOARCSTAMP)),  isEnabled(BoxItem(IDC_INFOPREVIOUS)),
            isEnabled(BoxItem(IDC_INFONEXT)), isEnabled(BoxItem(IDC_INFORUN))};
}

// Drive C: with a program, a text and a real ZIP archive of known sizes and stamps.
class InfoBoxTest : public shelltest::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        drive_ = makeDrive('C');
        makeFile('C', "UTIL/LIST.COM", std::string(12345, 'x'));
        SetStamp(drive_ + "/UTIL/LIST.COM", 1994, 4, 7, 16, 30);
        makeFile('C', "A.TXT", "abc");
        SetStamp(drive_ + "/A.TXT", 2001, 9, 3, 9, 5);
        std::filesystem::create_directories(drive_ + "/ARC");
        std::filesystem::copy_file(FixtureArchive(), drive_ + "/ARC/DOCS.ZIP");
        SetStamp(drive_ + "/ARC/DOCS.ZIP", 2001, 2, 3, 4, 5);
        archiveSize_ =
            std::to_string(std::filesystem::file_size(drive_ + "/ARC/DOCS.ZIP")) + " bytes";
    }

    std::string drive_;
    std::string archiveSize_;
};

} // namespace infoboxtest
