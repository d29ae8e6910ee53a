// The fields of a found line's JSON object, in this order: line, kind, drive, dos_path,
// host_path, image, path_in_image, catalogued_path, offline, then for a member member, member_bytes
// and archive_kind, then size and modified (the archive's for a member), null where the information
// box would say unavailable.
#include "app/cli/json.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/cli/records.h"
#include "app/cli/text.h"
#include "platform/dos/catalog.h"
#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"

namespace cli {

namespace {

using Object = nlohmann::ordered_json;

std::string Base64(std::string_view bytes) {
    constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr unsigned kSix = 6, kTwelve = 12, kEighteen = 18, kLow6 = 0x3F;
    constexpr unsigned kEight = 8, kSixteen = 16;
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        unsigned group = static_cast<unsigned char>(bytes[i]) << kSixteen;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << kEight;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kDigits[(group >> kEighteen) & kLow6];
        out += kDigits[(group >> kTwelve) & kLow6];
        out += left > 1 ? kDigits[(group >> kSix) & kLow6] : '=';
        out += left > 2 ? kDigits[group & kLow6] : '=';
    }
    return out;
}

// The kind of archive a member line names, by its extension, as the walk chose its reader.
std::string ArchiveKindOf(std::string_view dosPath) {
    const size_t dot = dosPath.rfind('.');
    const size_t backslash = dosPath.rfind('\\');
    if (dot == std::string_view::npos || (backslash != std::string_view::npos && dot < backslash)) {
        return {};
    }
    return std::string(dosPath.substr(dot + 1));
}

// A DOS stamp (date and time words, local time) in ISO 8601 with the local offset; none for a
// date the information box cannot show.
std::optional<std::string> IsoStamp(unsigned date, unsigned time) {
    constexpr unsigned kDayMask = 0x1F, kMonthShift = 5, kMonthMask = 0x0F, kYearShift = 9;
    constexpr unsigned kMinuteShift = 5, kMinuteMask = 0x3F, kHourShift = 11, kSecondMask = 0x1F;
    constexpr int kFirstYear = 1980, kTmFirstYear = 1900, kMonths = 12;
    constexpr long kSecondsPerMinute = 60, kMinutesPerHour = 60;
    std::tm stamp{};
    stamp.tm_mday = static_cast<int>(date & kDayMask);
    stamp.tm_mon = static_cast<int>((date >> kMonthShift) & kMonthMask) - 1;
    stamp.tm_year = static_cast<int>(date >> kYearShift) + kFirstYear - kTmFirstYear;
    stamp.tm_hour = static_cast<int>(time >> kHourShift);
    stamp.tm_min = static_cast<int>((time >> kMinuteShift) & kMinuteMask);
    stamp.tm_sec = static_cast<int>(time & kSecondMask) * 2;
    stamp.tm_isdst = -1;
    if (stamp.tm_mon < 0 || stamp.tm_mon >= kMonths) {
        return std::nullopt;
    }
    const int day = stamp.tm_mday, hour = stamp.tm_hour, minute = stamp.tm_min;
    const int second = stamp.tm_sec;
    std::tm local = stamp;
    const std::time_t when = std::mktime(&local);
    long offset = 0;
    std::tm withOffset{};
    if (when != static_cast<std::time_t>(-1) && localtime_r(&when, &withOffset) != nullptr) {
        offset = withOffset.tm_gmtoff / kSecondsPerMinute;
    }
    const char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  stamp.tm_year + kTmFirstYear, stamp.tm_mon + 1, day, hour, minute, second, sign,
                  offset / kMinutesPerHour, offset % kMinutesPerHour);
    return std::string(text.data());
}

// size and modified, as the information box reads them: through the DOS path, in one open.
void AddSizeAndStamp(Object& object, std::string_view dosPath) {
    object["size"] = nullptr;
    object["modified"] = nullptr;
    const std::string path(dosPath);
    const HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) {
        return;
    }
    unsigned date = 0;
    unsigned time = 0;
    if (_dos_getftime(file, &date, &time) == 0) {
        if (const std::optional<std::string> stamp = IsoStamp(date, time)) {
            object["modified"] = *stamp;
        }
    }
    const int32_t length = filelength(file);
    if (length != -1) {
        object["size"] = length;
    }
    _lclose(file);
}

// True when the host file of a catalogued path (for one inside a catalogued image, the image
// file: what comes before its "//") is there now.
bool IsThereNow(const std::string& cataloguedPath) {
    const std::string file = cataloguedPath.substr(0, cataloguedPath.find("//"));
    struct stat st {};
    return stat(file.c_str(), &st) == 0;
}

// JSON escapes C0 controls itself; DEL and the C1 controls are escaped too, so that the
// objects are as safe on a terminal as the other forms.
std::string EscapedForTerminal(const std::string& dumped) {
    constexpr unsigned char kDelete = 0x7F, kC1Lead = 0xC2, kFirstC1 = 0x80, kAfterC1 = 0xA0;
    std::string out;
    out.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        const auto next = static_cast<unsigned char>(i + 1 < dumped.size() ? dumped[i + 1] : '\0');
        std::array<char, 8> escape{};
        if (byte == kDelete) {
            out += "\\u007f";
        } else if (byte == kC1Lead && next >= kFirstC1 && next < kAfterC1) {
            std::snprintf(escape.data(), escape.size(), "\\u%04x", next);
            out += escape.data();
            ++i;
        } else {
            out += dumped[i];
        }
    }
    return out;
}

} // namespace

bool MakeJsonRecord(std::string_view line, const std::optional<plat::StoredMemberName>& stored,
                    std::string& record, std::string& error) {
    const FoundLine found = SplitFoundLine(line);
    Object object;
    std::string text;
    AppendLine(text, line, stored, Controls::Escape);
    object["line"] = text;
    object["kind"] = found.inArchive ? "member" : "file";
    object["drive"] = std::string(found.dosPath.substr(0, 1));
    object["dos_path"] = Shown(found.dosPath, Source::Ansi, Controls::Json);
    // A line inside an image has no host file: host_path is null and the image and the path
    // inside it say where it lies. Each kind of served drive has a field of its own, null on
    // every other drive, so a script never takes one kind for another.
    std::string image;
    std::string inside;
    const bool inImage = plat::dos::DosToImage(found.dosPath, image, inside);
    std::string host;
    const bool hostFound = !inImage && plat::dos::DosToHost(found.dosPath, host);
    // A line of the catalogs drive names where its entry was when it was catalogued, which
    // nothing has looked at since: not a host path, but the catalogued one, and whether it is
    // there now (offline when it is not: the volume is not mounted, or the entry went).
    const bool catalogued = hostFound && host.starts_with(plat::dos::kNotVerifiedMark);
    if (catalogued) {
        host.erase(0, plat::dos::kNotVerifiedMark.size());
    }
    object["host_path"] =
        hostFound && !catalogued ? Object(Shown(host, Source::Host, Controls::Json)) : Object();
    object["image"] = inImage ? Object(Shown(image, Source::Host, Controls::Json)) : Object();
    object["path_in_image"] =
        inImage ? Object(Shown(inside, Source::Host, Controls::Json)) : Object();
    object["catalogued_path"] =
        catalogued ? Object(Shown(host, Source::Host, Controls::Json)) : Object();
    object["offline"] = catalogued ? Object(!IsThereNow(host)) : Object();
    if (found.inArchive) {
        text.clear();
        AppendStoredMember(text, found, stored, Controls::Json);
        object["member"] = text;
        object["member_bytes"] = Base64(stored ? std::string_view(stored->bytes) : found.member);
        object["archive_kind"] = ArchiveKindOf(found.dosPath);
    }
    AddSizeAndStamp(object, found.dosPath);
    record = EscapedForTerminal(object.dump(-1, ' ', false, Object::error_handler_t::replace));
    record += '\n';
    if (!hostFound && !inImage) {
        error =
            Shown(found.dosPath, Source::Ansi) + ": no host path (it changed during the search)";
        return false;
    }
    return true;
}

} // namespace cli
