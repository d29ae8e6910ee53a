// The chosen code page, opened once through the C library's iconv and kept for the run.
#include "app/cli/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "app/cli/text.h"

namespace cli {
namespace {

struct CodePageState {
    bool systems = true;                               // 1252: the system's own table
    iconv_t converter = reinterpret_cast<iconv_t>(-1); // to UTF-8, when not 1252
};
CodePageState gCodePage;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string UpperCased(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The system's own code page under the names iconv gives it. NOTE: iconv's CP1252 refuses the
// five bytes the code page leaves undefined, which the system keeps as C1 controls.
bool IsSystems(const std::string& upper) {
    return upper == "1252" || upper == "CP1252" || upper == "WINDOWS-1252";
}

} // namespace

bool ChooseCodePage(std::string_view name, std::string& error) {
    const std::string upper = UpperCased(name);
    if (gCodePage.converter != kNoConverter) {
        iconv_close(gCodePage.converter);
        gCodePage.converter = kNoConverter;
    }
    gCodePage.systems = IsSystems(upper);
    if (gCodePage.systems) {
        return true;
    }
    const std::string iconvName = AllDigits(upper) ? "CP" + upper : std::string(name);
    gCodePage.converter = iconv_open("UTF-8", iconvName.c_str());
    if (gCodePage.converter == kNoConverter) {
        gCodePage.systems = true;
        error = "unknown code page '" + Shown(name, Source::Host) + "'";
        return false;
    }
    return true;
}

bool CodePageIsSystems() {
    return gCodePage.systems;
}

void DecodeInCodePage(std::string_view bytes,
                      const std::function<void(const DecodedPiece&)>& take) {
    constexpr size_t kChunk = 256;
    std::array<char, kChunk> out{};
    std::string in(bytes);
    char* inAt = in.data();
    size_t inLeft = in.size();
    iconv(gCodePage.converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* outAt = out.data();
        size_t outLeft = out.size();
        const size_t result = iconv(gCodePage.converter, &inAt, &inLeft, &outAt, &outLeft);
        const int cause = errno;
        if (outAt != out.data()) {
            take(DecodedPiece{
                std::string_view(out.data(), static_cast<size_t>(outAt - out.data()))});
        }
        if (result != static_cast<size_t>(-1) || cause == E2BIG) {
            continue;
        }
        // A byte that begins no character (or a character cut at the end): taken alone.
        take(DecodedPiece{{}, static_cast<unsigned char>(*inAt)});
        ++inAt;
        --inLeft;
        iconv(gCodePage.converter, nullptr, nullptr, nullptr, nullptr);
    }
    char* outAt = out.data();
    size_t outLeft = out.size();
    iconv(gCodePage.converter, nullptr, nullptr, &outAt, &outLeft);
    if (outAt != out.data()) {
        take(DecodedPiece{std::string_view(out.data(), static_cast<size_t>(outAt - out.data()))});
    }
}

} // namespace cli
