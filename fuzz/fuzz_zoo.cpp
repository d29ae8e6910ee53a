// Fuzzes the ZOO reader: any bytes as a .ZOO file. A listed member takes at least 37 bytes.
#include "fuzz/reader_fuzz.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kShortestMember = 37;
    return fuzz::RunReader(processzoo, ".ZOO", kShortestMember, data, size);
}
