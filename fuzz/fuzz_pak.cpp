// Fuzzes the PAK reader: any bytes as a .PAK file. A listed member takes at least 25 bytes
// (a header of method 1).
#include "fuzz/reader_fuzz.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kShortestMember = 25;
    return fuzz::RunReader(processpak, ".PAK", kShortestMember, data, size);
}
