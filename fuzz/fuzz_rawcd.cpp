// Fuzzes the raw CD sector view under the ISO 9660 reader, and the CUE sheet parser: any
// bytes as a raw image and as a sheet.
#include <string_view>

#include "fuzz/image_fuzz.h"
#include "platform/dos/images/cue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace img = plat::dos::image;
    std::string why;
    if (img::LooksLikeCueSheet({data, std::min(size, img::kMostCueSheetBytes)})) {
        (void)img::ParseCueSheet(std::string_view(reinterpret_cast<const char*>(data), size), why);
    }
    const auto cooked = img::MakeRawCdSource(fuzz::Source(data, size), 0, why);
    if (cooked != nullptr) {
        const auto volume = img::OpenIso9660(cooked, why);
        fuzz::WalkVolume(volume.get(), size);
    }
    return 0;
}
