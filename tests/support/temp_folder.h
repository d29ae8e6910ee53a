// A fresh folder of a test's own, made under $TMPDIR (else /tmp) and removed with all it
// holds when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

class TempFolder {
  public:
    // prefix names the folder ("<prefix>-XXXXXX"), so a folder left by a crash says whose it is.
    explicit TempFolder(std::string_view prefix = "tqw-test");
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // "" when no folder could be made (the test then fails on its first use of it).
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

} // namespace testsupport
