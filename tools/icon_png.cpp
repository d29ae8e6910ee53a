// Writes the program's icon "Magnify" as a 32 by 32 PNG for the desktop's menus.
// Usage: icon_png OUTPUT.png
//
// The image is 8-bit RGBA (the icon's transparent '.' pixels get alpha 0); its pixel data is
// kept in stored (uncompressed) deflate blocks, so no compression library is needed.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace {

constexpr int kSide = 32;
constexpr int kBytesPerPixel = 4;
// A stored block gives its length in 16 bits, so longer data has to be split.
constexpr std::size_t kMostStoredBlock = 65535;

using Bytes = std::vector<std::uint8_t>;

// Starts at an offset so that a chunk's type and data can be checked where they already stand in
// the output.
std::uint32_t Crc32(const Bytes& data, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Two running sums: a adds the bytes to 1, b adds up each a. The single byte 97 gives 98 in both,
// so 0x00620062; no bytes give 1.
std::uint32_t Adler32(const Bytes& data) {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % kModulus;
        b = (b + a) % kModulus;
    }
    return (b << 16) | a;
}

// PNG numbers and the zlib checksum put the highest byte first, unlike the lengths inside a
// deflate block.
void PutBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The length counts the data alone, while the checksum covers type and data; typeAt is therefore
// taken after the length is written. The type must have four characters.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out, typeAt));
}

// A zlib stream of stored deflate blocks.
Bytes StoredZlib(const Bytes& raw) {
    // The zlib header: deflate with no preset dictionary. The two bytes read as one number must
    // divide by 31, as 0x7801 does.
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still gets the final block a stream must have.
    do {
        const std::size_t length = std::min(kMostStoredBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        // Length, then its complement, each low byte first. The icon's 4128 bytes (0x1020) fit one
        // block, which opens with 01 20 10 DF EF.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // Taken over the raw bytes, not over the blocks around them.
    PutBigEndian(out, Adler32(raw));
    return out;
}

// Each row: the filter byte 0 (none), then the row's pixels.
bool Scanlines(const plat::IconTemplate& icon, Bytes* raw) {
    for (const char* row : icon.rows) {
        // The null test must come first, as std::string cannot be made from a null pointer.
        if (row == nullptr || std::string(row).size() != kSide) {
            return false;
        }
        raw->push_back(0);
        for (int x = 0; x < kSide; ++x) {
            const long colour = plat::IconPixelColour(row[x]);
            // A negative colour means transparent; it is written as black with alpha 0.
            const auto rgb = static_cast<std::uint32_t>(colour < 0 ? 0 : colour);
            raw->insert(raw->end(),
                        {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb),
                         colour < 0 ? std::uint8_t{0} : std::uint8_t{0xFF}});
        }
    }
    return true;
}

Bytes Png(const Bytes& raw) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian(header, kSide);
    PutBigEndian(header, kSide);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_png OUTPUT.png\n");
        return 2;
    }
    Bytes raw;
    // 32 rows of 1 + 32 * 4 bytes: 4128, the exact size.
    raw.reserve(static_cast<std::size_t>(kSide) * (1 + kSide * kBytesPerPixel));
    if (!Scanlines(iconMagnify, &raw)) {
        std::fprintf(stderr, "icon_png: the icon \"Magnify\" is not 32 rows of 32 pixels\n");
        return 1;
    }
    const Bytes png = Png(raw);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open leaves the stream in the failed state and the write does nothing, so this test
    // catches that too.
    if (!out) {
        std::fprintf(stderr, "icon_png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
