// DOS stamps of image entries: FAT keeps the DOS words as they are; ISO 9660 records a civil
// time with its offset from GMT, which is shown as the host's local time, as a host file's is.
#include <ctime>

#include "platform/dos/images/bytes.h"

namespace plat::dos::image::detail {
namespace {

// The DOS date word: bits 0-4 day, 5-8 month, 9-15 years since 1980; the time word: bits
// 0-4 seconds halved, 5-10 minutes, 11-15 hours.
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = kFirstDosYear + 127;
constexpr int kMonthShift = 5;
constexpr int kYearShift = 9;
constexpr int kMinuteShift = 5;
constexpr int kHourShift = 11;
constexpr int kSecondsPerTick = 2;
constexpr int kTmYearBase = 1900;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;

bool InRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Days from 1970-01-01 to that civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

DosStampWords PackDosStamp(const CivilTime& t) {
    if (!InRange(t.month, 1, 12) || !InRange(t.day, 1, 31) || !InRange(t.hour, 0, 23) ||
        !InRange(t.minute, 0, 59) || !InRange(t.second, 0, 59)) {
        return {};
    }
    if (t.year < kFirstDosYear) {
        return {static_cast<std::uint16_t>((1 << kMonthShift) | 1), 0};
    }
    if (t.year > kLastDosYear) {
        constexpr int kLastMinute = 58;
        return {static_cast<std::uint16_t>(((kLastDosYear - kFirstDosYear) << kYearShift) |
                                           (12 << kMonthShift) | 31),
                static_cast<std::uint16_t>((23 << kHourShift) | (kLastMinute << kMinuteShift))};
    }
    return {static_cast<std::uint16_t>(((t.year - kFirstDosYear) << kYearShift) |
                                       (t.month << kMonthShift) | t.day),
            static_cast<std::uint16_t>((t.hour << kHourShift) | (t.minute << kMinuteShift) |
                                       (t.second / kSecondsPerTick))};
}

CivilTime UtcToLocal(const CivilTime& rec, int offsetMinutes) {
    if (!InRange(rec.month, 1, 12) || !InRange(rec.day, 1, 31)) {
        return rec; // left for PackDosStamp to refuse
    }
    const std::int64_t seconds =
        DaysFromCivil(rec.year, static_cast<unsigned>(rec.month), static_cast<unsigned>(rec.day)) *
            kSecondsPerDay +
        rec.hour * kSecondsPerHour + rec.minute * kSecondsPerMinute + rec.second -
        offsetMinutes * kSecondsPerMinute;
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return rec;
    }
    return {local.tm_year + kTmYearBase,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec};
}

} // namespace plat::dos::image::detail
