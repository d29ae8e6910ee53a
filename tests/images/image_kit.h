// What the image readers' tests share: a scratch folder, the real tools run in it, an image
// opened the way a drive opens it, and a volume's whole tree listed with each file's bytes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/images/image.h"
#include "tests/support/temp_folder.h"

namespace imgtest {

namespace img = plat::dos::image;

// Every test of this program runs in a zone five hours west of GMT (the tools it starts too,
// unless a command sets its own), so that a stamp's zone is never taken for granted.
inline const bool kZoneSet = [] {
    setenv("TZ", "YST+5", 1);
    tzset();
    return true;
}();

class Scratch {
  public:
    Scratch() : folder_("images_tests"), root_(folder_.Path()) {
        EXPECT_FALSE(root_.empty()) << "no temporary folder";
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string Path(std::string_view relative) const {
        return root_ + "/" + std::string(relative);
    }
    void File(std::string_view relative, std::string_view content, std::time_t when = 0) const {
        {
            std::ofstream out(Path(relative), std::ios::binary);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            EXPECT_TRUE(out.good()) << relative;
        }
        if (when != 0) {
            Stamp(relative, when);
        }
    }
    void Folder(std::string_view relative) const {
        EXPECT_EQ(mkdir(Path(relative).c_str(), 0755), 0) << relative;
    }
    void Stamp(std::string_view relative, std::time_t when) const {
        const timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
            << relative;
    }
    std::string Read(std::string_view relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Runs a shell command in the scratch folder; true when it exits with 0. Its output goes
    // to a log that a failing test shows.
    bool Run(const std::string& command) const {
        const std::string line = "cd '" + root_ + "' && ( " + command + " ) >>tool.log 2>&1";
        const int rc = std::system(line.c_str());
        if (rc != 0) {
            ADD_FAILURE() << "failed: " << command << "\n" << Read("tool.log");
        }
        return rc == 0;
    }

  private:
    testsupport::TempFolder folder_;
    std::string root_;
};

// True when the tool is on the PATH.
inline bool HaveTool(const char* name) {
    const std::string line = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// The volume of an image file, opened as a drive opens it; nullptr with `why`.
inline std::unique_ptr<img::Volume> OpenPath(const std::string& path, std::string& why) {
    const int fd = img::OpenImageFile(path);
    if (fd < 0) {
        why = "cannot open " + path;
        return nullptr;
    }
    auto volume = img::OpenImage(fd, path, why);
    close(fd);
    return volume;
}

// Every byte of a file read through the reader in pieces of `piece` bytes, or what was read
// with "<read error>" after it.
inline std::string ReadAll(const img::Volume& v, const img::Entry& e, std::size_t piece = 1000) {
    auto file = v.OpenFile(e);
    if (file == nullptr) {
        return "<cannot open>";
    }
    std::string all;
    std::vector<char> buf(piece);
    for (std::uint64_t at = 0;;) {
        const std::int64_t got = file->ReadAt(at, buf.data(), buf.size());
        if (got < 0) {
            return all + "<read error>";
        }
        if (got == 0) {
            return all;
        }
        all.append(buf.data(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
}

// One entry of a listed tree, keyed by its path of 8.3 names ("DIR\FILE.TXT").
struct Listed {
    img::Entry entry;
    std::string data; // a file's bytes as the reader gives them
};
struct Tree {
    std::map<std::string, Listed> entries;
    std::vector<std::string> order;       // the paths in the order the image holds them
    img::Status status = img::Status::Ok; // the first fault met
};

inline void ListInto(const img::Volume& v, std::uint64_t node, const std::string& prefix,
                     Tree& tree, int depth, bool withData) {
    std::vector<img::Entry> entries;
    const img::Status s = v.ListFolder(node, entries);
    if (s != img::Status::Ok && tree.status == img::Status::Ok) {
        tree.status = s;
    }
    for (const img::Entry& e : entries) {
        const std::string path = prefix.empty() ? e.name : prefix + "\\" + e.name;
        tree.order.push_back(path);
        Listed l{e, {}};
        if (e.attrib & 0x10) {
            if (depth < 64) {
                ListInto(v, e.node, path, tree, depth + 1, withData);
            }
        } else if (withData) {
            l.data = ReadAll(v, e);
        }
        tree.entries.emplace(path, std::move(l));
    }
}

inline Tree ListTree(const img::Volume& v, bool withData = true) {
    Tree tree;
    ListInto(v, v.RootNode(), "", tree, 0, withData);
    return tree;
}

// The DOS stamp words of a host time in this process's time zone.
struct Stamp {
    std::uint16_t date, time;
    bool operator==(const Stamp&) const = default;
};
inline Stamp DosStampOf(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return {static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday),
            static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2))};
}
inline Stamp StampOf(const img::Entry& e) {
    return {e.dosDate, e.dosTime};
}
inline std::ostream& operator<<(std::ostream& os, const Stamp& s) {
    return os << "date 0x" << std::hex << s.date << " time 0x" << s.time << std::dec;
}

} // namespace imgtest
