// Fuzzes the ISO 9660 reader: any bytes as an ISO image (its Joliet and Rock Ridge names too).
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const auto volume = plat::dos::image::OpenIso9660(fuzz::Source(data, size), why);
    fuzz::WalkVolume(volume.get(), size);
    return 0;
}
