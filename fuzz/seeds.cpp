// Writes the hand-built ZOO, DWC and PAK fixtures into the folder given, as fuzz seeds.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/handbuilt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_seeds FOLDER\n", stderr);
        return 2;
    }
    for (const handbuilt::Fixture& f : handbuilt::Fixtures()) {
        std::ofstream out(std::string(argv[1]) + "/" + f.name, std::ios::binary);
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "fuzz_seeds: %s not written\n", f.name.c_str());
            return 1;
        }
    }
    return 0;
}
