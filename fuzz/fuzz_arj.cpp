// Fuzzes the ARJ reader: any bytes as a .ARJ file. A listed member takes at least 40 bytes.
#include "fuzz/reader_fuzz.h"
#include "search/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kShortestMember = 40;
    return fuzz::RunReader(processarj, ".ARJ", kShortestMember, data, size);
}
