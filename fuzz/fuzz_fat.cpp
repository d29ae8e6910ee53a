// Fuzzes the FAT reader: any bytes as a FAT volume, and as an MBR disk with a FAT partition.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const auto source = fuzz::Source(data, size);
    fuzz::WalkVolume(plat::dos::image::OpenFat(source, why).get(), size);
    fuzz::WalkVolume(plat::dos::image::OpenMbr(source, why).get(), size);
    return 0;
}
