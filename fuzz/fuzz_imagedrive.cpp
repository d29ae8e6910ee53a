// Fuzzes the image drive: any bytes as an image file mapped as drive E:, walked as a search
// walks it (every folder, hidden and system entries too), every file read from both ends and
// asked for its stamp and length, every path turned into its host form, and the volume label
// asked for. The walk's own bounds (the path length, the drive's rule that a folder has one
// path) must end it; libFuzzer's timeout tells a walk that does not end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int kMostEntries = 4096; // the most entries one input's walk hands out
constexpr std::size_t kReadChunk = 4096;
constexpr int kMostChunks = 64;
constexpr int64_t kTailBytes = 16;
constexpr unsigned kEveryEntry = _A_SUBDIR | _A_HIDDEN | _A_SYSTEM;

// The file the input is written to, one for the whole run, removed when the run ends.
struct ImageFile {
    std::string path;
    ImageFile() {
        const char* tmp = std::getenv("TMPDIR");
        path =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_imagedrive.XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd >= 0) {
            close(fd);
        }
    }
    ~ImageFile() { unlink(path.c_str()); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
};

const std::string& ImagePath() {
    static const ImageFile file;
    return file.path;
}

bool WriteImage(const uint8_t* data, size_t size) {
    const int fd = open(ImagePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    close(fd);
    return done == size;
}

void ReadFile(const std::string& dosPath) {
    if (DOSFILE* f = dos_fopen(dosPath.c_str(), "rb")) {
        std::vector<char> chunk(kReadChunk);
        for (int i = 0; i < kMostChunks && dos_fread(chunk.data(), 1, chunk.size(), f) > 0; ++i) {
        }
        if (dos_fseeki64(f, -kTailBytes, DOS_SEEK_END) == 0) {
            (void)dos_fread(chunk.data(), 1, kTailBytes, f);
        }
        dos_fclose(f);
    }
    const HFILE handle = _lopen(dosPath.c_str(), OF_READ);
    if (handle != HFILE_ERROR) {
        unsigned date = 0;
        unsigned time = 0;
        (void)_dos_getftime(handle, &date, &time);
        (void)filelength(handle);
        _lclose(handle);
    }
}

void Walk(const std::string& folder, int& budget) {
    std::vector<std::string> subfolders;
    find_t record{};
    const std::string pattern = folder + "\\*.*";
    for (unsigned answer = _dos_findfirst(pattern.c_str(), kEveryEntry, &record);
         answer == 0 && budget > 0; answer = _dos_findnext(&record)) {
        --budget;
        const std::string name = record.name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "\\" + name;
        std::string host;
        (void)plat::dos::DosToHost(path, host);
        if ((static_cast<unsigned char>(record.attrib) & _A_SUBDIR) != 0) {
            subfolders.push_back(path);
        } else {
            ReadFile(path);
        }
    }
    for (const std::string& sub : subfolders) {
        Walk(sub, budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteImage(data, size)) {
        return 0;
    }
    plat::dos::SetDriveTable({{'E', ImagePath()}});
    find_t label{};
    (void)_dos_findfirst("E:\\*.*", _A_VOLID, &label);
    int budget = kMostEntries;
    Walk("E:", budget);
    plat::dos::SetDriveTable({});
    return 0;
}
