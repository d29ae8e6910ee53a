// Fuzzes the LZH reader: any bytes as a .LZH file. A listed member takes at least 23 bytes.
#include "fuzz/reader_fuzz.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kShortestMember = 23;
    return fuzz::RunReader(processlzh, ".LZH", kShortestMember, data, size);
}
