// Host helpers shared by the kernel's own files. Not for the system's code.
#pragma once

#include <string>
#include <string_view>

namespace plat::kernel {

// A host file descriptor that closes itself.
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

// ASCII letters compared without regard to case, as profile names and lstrcmpi compare.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
int CompareIgnoringCase(std::string_view a, std::string_view b);

} // namespace plat::kernel
