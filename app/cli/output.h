// What tqwfind-cli writes: the found lines on standard output, message texts, the progress
// line and the closing counts on standard error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cli {

class Output {
  public:
    explicit Output(bool print0);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // One Found list line, its bytes as the list holds them, ended by a newline or a NUL.
    void line(const char* text);
    // A message box's text, "caption: text", on its own line.
    void message(std::string_view caption, std::string_view text);
    // A notice of the front end itself ("tqwfind-cli: ...").
    void notice(std::string_view text);
    // Called at every poll of the display: sends buffered lines on and redraws the progress
    // line, each at most ten times a second. status is what the progress line shows.
    void tick(const char* (*status)());
    // Erases the progress line and sends every buffered line on.
    void finish();
    // Counts at the end, on a terminal only.
    void counts(long files, long members, bool cancelled);

    bool writeFailed() const { return writeFailed_; }

  private:
    static constexpr size_t kBufferSize = 64 * 1024;
    void flush();
    void eraseProgress();
    void drawProgress(const char* status);

    char terminator_;
    bool stdoutIsTerminal_;
    bool stderrIsTerminal_;
    bool progressShown_ = false;
    bool writeFailed_ = false;
    int64_t lastFlushMs_ = 0;
    int64_t lastDrawMs_ = 0;
    size_t used_ = 0;
    std::array<char, kBufferSize> buffer_{};
};

} // namespace cli
