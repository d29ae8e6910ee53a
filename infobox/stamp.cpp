// The stamp text (the date and time of a file's last write) and the size text (its length),
// read from the file within one call.
#include "infobox/infobox.h"

const char szUnavailable[] = "<<Unavailable>>";

namespace {

constexpr const char* pstrMonthNames[] = {"January",   "February", "March",    "Apri",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
constexpr WORD kMonths = 12;

// The DOS date word: bits 0-4 the day, 5-8 the month, 9-15 the years since 1980.
constexpr WORD kDayMask = 0x1F;
constexpr int kMonthShift = 5;
constexpr WORD kMonthMask = 0x0F;
constexpr int kYearShift = 9;
constexpr int16_t kFirstYear = 1980;
// The DOS time word: bits 0-4 the seconds halved (not shown), 5-10 minutes, 11-15 hours.
constexpr int kMinuteShift = 5;
constexpr WORD kMinuteMask = 0x3F;
constexpr int kHourShift = 11;

} // namespace

void vMakeStampText(LPSTR lpstrDateBuffer, WORD uDate, WORD uTime) {
    WORD wMonth = (uDate >> kMonthShift) & kMonthMask;
    if (wMonth == 0 || wMonth > kMonths) {
        lstrcpy(lpstrDateBuffer, szUnavailable); // a damaged or hand-made directory entry
        return;
    }
    wsprintf(lpstrDateBuffer, "%2.2d %s %d %2.2d:%2.2d", static_cast<int16_t>(uDate & kDayMask),
             pstrMonthNames[wMonth - 1], static_cast<int16_t>((uDate >> kYearShift) + kFirstYear),
             static_cast<int16_t>(uTime >> kHourShift),
             static_cast<int16_t>((uTime >> kMinuteShift) & kMinuteMask));
}

void vGetFileInfo(LPSTR lpstrDateBuffer, LPSTR lpstrSizeBuffer, LPCSTR lpstrFileName) {
    HFILE hFileHandle = _lopen(lpstrFileName, OF_READ);
    if (hFileHandle == HFILE_ERROR) {
        lstrcpy(lpstrDateBuffer, szUnavailable);
        lstrcpy(lpstrSizeBuffer, szUnavailable);
        return;
    }
    unsigned uDate = 0;
    unsigned uTime = 0;
    if (_dos_getftime(hFileHandle, &uDate, &uTime) != 0) {
        lstrcpy(lpstrDateBuffer, szUnavailable);
    } else {
        vMakeStampText(lpstrDateBuffer, static_cast<WORD>(uDate), static_cast<WORD>(uTime));
    }
    LONG lLength = filelength(hFileHandle);
    if (lLength == -1) {
        lstrcpy(lpstrSizeBuffer, szUnavailable);
    } else {
        wsprintf(lpstrSizeBuffer, "%ld bytes", lLength);
    }
    _lclose(hFileHandle);
}
