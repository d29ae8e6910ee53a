// Fuzzes the DWC reader: any bytes as a .DWC file. A listed member takes at least 34 bytes.
#include "fuzz/reader_fuzz.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kShortestMember = 34;
    return fuzz::RunReader(processdwc, ".DWC", kShortestMember, data, size);
}
