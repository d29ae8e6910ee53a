// A fresh folder of a test's own, made under $TMPDIR (else /tmp) and removed with all it
// holds when the object goes, even where a test left folders in it without write rights.
// With TQW_KEEP_TEMP set in the environment the folder stays, and its path is printed, for a
// look at what a failing test left behind.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Whether a folder may be entered and read by every user, as a run under a user without
// rights needs (mkdtemp makes it the owner's only).
enum class Access { OwnerOnly, OpenToAll };

class TempFolder {
  public:
    // prefix names the folder ("<prefix>-XXXXXX"), so a folder left by a crash says whose it is.
    explicit TempFolder(std::string_view prefix = "tqw-test", Access access = Access::OwnerOnly);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // "" when no folder could be made; the reason is printed on standard error.
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

// Lets every user enter and read folder, for runs of a user without rights.
void OpenToAll(const std::string& folder);

// Removes path with everything below it, first giving its owner back the rights on every
// folder a test took them from.
void RemoveTree(const std::string& path);

} // namespace testsupport
