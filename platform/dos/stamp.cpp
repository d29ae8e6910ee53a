// A file's DOS stamp (the date and time words of its last write) and its length.
#include <sys/stat.h>

#include <limits>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/kernel/kernel.h"

namespace plat::dos::detail {
namespace {

// The DOS date word: bits 0-4 day, 5-8 month, 9-15 years since 1980.
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = kFirstDosYear + 127;
constexpr int kMonthShift = 5;
constexpr int kYearShift = 9;
// The DOS time word: bits 0-4 seconds halved, 5-10 minutes, 11-15 hours.
constexpr int kMinuteShift = 5;
constexpr int kHourShift = 11;
constexpr int kSecondsPerTick = 2;
constexpr int kTmYearBase = 1900;
constexpr int kDecember = 12;
constexpr int kLastDayOfDecember = 31;
constexpr int kLastHour = 23;
constexpr int kLastStampMinute = 58;

std::uint16_t PackDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - kFirstDosYear) << kYearShift) |
                                      (month << kMonthShift) | day);
}

std::uint16_t PackTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << kHourShift) | (minute << kMinuteShift) |
                                      (second / kSecondsPerTick));
}

// A stamp before DOS's first day is shown as that day's start, 1980-01-01 00:00.
DosStamp EarliestStamp() {
    return {PackDate(kFirstDosYear, 1, 1), 0};
}
// A stamp after DOS's last year is shown as 2107-12-31 23:58, the end of that last year.
DosStamp LatestStamp() {
    return {PackDate(kLastDosYear, kDecember, kLastDayOfDecember),
            PackTime(kLastHour, kLastStampMinute, 0)};
}

constexpr unsigned kInvalidHandle = 6; // DOS's error code for a handle that is not open

} // namespace

DosStamp ToDosStamp(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return when < 0 ? EarliestStamp() : LatestStamp();
    }
    const int year = local.tm_year + kTmYearBase;
    if (year < kFirstDosYear) {
        return EarliestStamp();
    }
    if (year > kLastDosYear) {
        return LatestStamp();
    }
    return {PackDate(year, local.tm_mon + 1, local.tm_mday),
            PackTime(local.tm_hour, local.tm_min, local.tm_sec)};
}

} // namespace plat::dos::detail

unsigned _dos_getftime(HFILE handle, unsigned* date, unsigned* time) {
    using plat::dos::detail::kInvalidHandle;
    if (const plat::dos::DriveFile* served = plat::ServedFile(handle)) {
        if (date == nullptr || time == nullptr) {
            return kInvalidHandle;
        }
        *date = served->Stamp().date;
        *time = served->Stamp().time;
        return 0;
    }
    struct stat st {};
    const int fd = plat::HostFd(handle);
    if (date == nullptr || time == nullptr || fd < 0 || fstat(fd, &st) != 0) {
        return kInvalidHandle;
    }
    const plat::dos::detail::DosStamp stamp = plat::dos::detail::ToDosStamp(st.st_mtim.tv_sec);
    *date = stamp.date;
    *time = stamp.time;
    return 0;
}

int32_t filelength(HFILE handle) {
    // fstat leaves the file's position alone. A length that 32 bits cannot hold is a failure
    // rather than a wrong number.
    if (const plat::dos::DriveFile* served = plat::ServedFile(handle)) {
        return served->Size() > std::numeric_limits<int32_t>::max()
                   ? -1
                   : static_cast<int32_t>(served->Size());
    }
    struct stat st {};
    const int fd = plat::HostFd(handle);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return static_cast<int32_t>(st.st_size);
}
