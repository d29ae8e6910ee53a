// Host helpers shared by the kernel's own files. Not for the system's code.
#pragma once

#include <string>
#include <string_view>

namespace plat::kernel {

// A host file descriptor that closes itself.
// FIXME: its methods are in UpperCamelCase, against the platform's rule for methods; the DOS
// layer uses them too, so they are renamed together with it.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    // Closes now; false when the host reports an error (a write may have been lost).
    bool Close();

  private:
    int fd_ = -1;
};

// The user's home folder: $HOME, else the user database's entry; "" when neither names one.
std::string HomeFolder();

// Creates a folder and its missing parents (mode 0700, as a user's configuration folder).
bool MakeDirectories(const std::string& path);

// How a new file takes its name.
enum class Placement {
    Replace,    // over the file of that name, if any (a profile's new text)
    CreateOnly, // only where there is none: a file of that name, even one that appears while
                // the new one is written, stays as it is
};
enum class NewFile { Written, AlreadyThere, Failed }; // on Failed, errno says why

// Tests: called once the whole text is on disk, just before it takes its name; writtenPath is
// where it waits (a temporary name beside the target, or the unnamed file's name in /proc).
using BeforePlacing = void (*)(const char* writtenPath, const char* path);

// Writes the whole text into a new file beside path and flushes it, then puts it in place, so
// that path always holds either what it held or the whole text. A replacement keeps the mode
// of the file it replaces; a new file is made with 0666 less the umask. A writer leaves no
// temporary file unless it is killed while one is named, and such files of writers that are
// gone are removed before each write beside path. Made only where none is (CreateOnly) on a
// host with unnamed files, the new file is never named but by path.
NewFile WriteNewFile(const std::string& path, std::string_view text, Placement how,
                     BeforePlacing hook = nullptr);

// ASCII letters compared without regard to case, as profile names and lstrcmpi compare.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
int CompareIgnoringCase(std::string_view a, std::string_view b);

} // namespace plat::kernel
