// A real host folder tree in a fresh temporary folder, for the DOS layer's tests, and small
// helpers that list DOS folders through find first and find next.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/temp_folder.h"

namespace dostest {

class HostTree {
  public:
    HostTree() : folder_("dos_tests"), root_(folder_.Path()) {
        EXPECT_FALSE(root_.empty()) << "no temporary folder";
    }
    HostTree(const HostTree&) = delete;
    HostTree& operator=(const HostTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(std::string_view relative) const {
        return relative.empty() ? root_ : root_ + "/" + std::string(relative);
    }

    void File(std::string_view relative, std::string_view content = "") const {
        std::ofstream out(Path(relative), std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        EXPECT_TRUE(out.good()) << relative;
    }
    void Folder(std::string_view relative) const {
        EXPECT_EQ(mkdir(Path(relative).c_str(), 0755), 0) << relative;
    }
    void Fifo(std::string_view relative) const {
        EXPECT_EQ(mkfifo(Path(relative).c_str(), 0644), 0) << relative;
    }
    void Link(std::string_view relative, std::string_view target) const {
        EXPECT_EQ(symlink(std::string(target).c_str(), Path(relative).c_str()), 0) << relative;
    }
    // Sets the last write of an entry (a link itself is not followed).
    void Stamp(std::string_view relative, std::time_t when) const {
        const timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, Path(relative).c_str(), times, 0), 0) << relative;
    }

  private:
    testsupport::TempFolder folder_;
    std::string root_;
};

// An entry as find first and find next hand it out.
struct Found {
    std::string name;
    unsigned attrib;
    bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.name << "/0x" << std::hex << f.attrib << std::dec;
}

// Every entry of a search, in the order given; the last answer goes to *last.
inline std::vector<Found> FindAll(const char* pattern, unsigned mask, unsigned* last = nullptr) {
    std::vector<Found> found;
    find_t record{};
    unsigned answer = _dos_findfirst(pattern, mask, &record);
    while (answer == 0) {
        found.push_back({record.name, static_cast<unsigned char>(record.attrib)});
        answer = _dos_findnext(&record);
    }
    if (last != nullptr) {
        *last = answer;
    }
    return found;
}

inline std::vector<std::string> NamesOf(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const Found& f : found) {
        names.push_back(f.name);
    }
    return names;
}

// Local time to a time_t, for stamps whose DOS words a test knows.
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace dostest
