// Fuzzes the ZIP reader: any bytes as a .ZIP file. A listed member takes at least 31 bytes.
#include "fuzz/reader_fuzz.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kShortestMember = 31;
    return fuzz::RunReader(processzip, ".ZIP", kShortestMember, data, size);
}
