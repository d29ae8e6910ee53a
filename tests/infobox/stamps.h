// Modification times set on real files, in local time, as the information box tests need them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "tests/dos/host_tree.h"

namespace infoboxtest {

inline void SetStamp(const std::string& path, int year, int month, int day, int hour, int minute,
                     int second = 0) {
    const std::time_t t = dostest::LocalTime(year, month, day, hour, minute, second);
    const timespec times[2] = {{t, 0}, {t, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

} // namespace infoboxtest
