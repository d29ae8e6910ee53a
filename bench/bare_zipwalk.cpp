// The floor of the member search: the bare walk of bare_walk.cpp that also reads the local
// headers of every .zip, with one header read, one name read and one seek per member, and
// prints the members whose last name component matches a pattern (with case, as stored).
//
//   bare_zipwalk ROOT PATTERN
//
// Local file header, as far as it is read:
//   offset 0  signature 50 4B 03 04     offset 18 compressed size (32 bits)
//   offset 26 name length (16 bits)     offset 28 extra field length (16 bits)
//   offset 30 the name, then the extra field, then the data
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bare_tree.h"

namespace {

constexpr size_t kHeaderSize = 30;
constexpr size_t kCompressedSizeAt = 18;
constexpr size_t kNameLengthAt = 26;
constexpr size_t kExtraLengthAt = 28;
constexpr std::array<unsigned char, 4> kSignature{0x50, 0x4B, 0x03, 0x04};
constexpr size_t kNameMost = 65535;

uint32_t Le16(const unsigned char* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void ReadZip(int dirFd, const char* name, const std::string& path, const char* pattern) {
    const int fd = openat(dirFd, name, O_RDONLY);
    if (fd < 0) {
        return;
    }
    static std::array<char, kNameMost + 1> member;
    std::array<unsigned char, kHeaderSize> header{};
    while (read(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
           std::memcmp(header.data(), kSignature.data(), kSignature.size()) == 0) {
        const uint32_t nameLength = Le16(&header[kNameLengthAt]);
        if (read(fd, member.data(), nameLength) != static_cast<ssize_t>(nameLength)) {
            break;
        }
        member[nameLength] = '\0';
        const char* slash = std::strrchr(member.data(), '/');
        if (fnmatch(pattern, slash != nullptr ? slash + 1 : member.data(), 0) == 0) {
            std::printf("%s found in %s\n", member.data(), path.c_str());
        }
        const off_t skip = static_cast<off_t>(Le16(&header[kExtraLengthAt])) +
                           static_cast<off_t>(Le32(&header[kCompressedSizeAt]));
        if (lseek(fd, skip, SEEK_CUR) < 0) {
            break;
        }
    }
    close(fd);
}

bool IsZip(const char* name) {
    const size_t length = std::strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".zip") == 0;
}

} // namespace

int main(int argc, char** argv) {
    return RunBareWalk(
        argc, argv, "bare_zipwalk",
        [](int folderFd, const char* name, const std::string& path, const char* pattern) {
            if (fnmatch(pattern, name, FNM_CASEFOLD) == 0) {
                std::printf("%s\n", path.c_str());
            }
            if (IsZip(name)) {
                ReadZip(folderFd, name, path, pattern);
            }
        });
}
