// Standard output carries nothing but found lines; everything else goes to standard error,
// and the progress line only when standard error is a terminal.
#include "app/cli/output.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

namespace {

constexpr int64_t kRefreshMs = 100; // ten times a second at most
constexpr int kFallbackColumns = 80;
constexpr char kEraseLine[] = "\r\033[K";
constexpr long kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000;

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

// Writes all of data; false on an error other than an interruption.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void WriteError(std::string_view text) {
    WriteAll(STDERR_FILENO, text.data(), text.size());
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kFallbackColumns;
}

} // namespace

Output::Output(bool print0)
    : terminator_(print0 ? '\0' : '\n'), stdoutIsTerminal_(isatty(STDOUT_FILENO) == 1),
      stderrIsTerminal_(isatty(STDERR_FILENO) == 1) {}

void Output::line(const char* text) {
    const size_t length = std::strlen(text);
    if (used_ + length + 1 > buffer_.size()) {
        flush();
    }
    if (length + 1 > buffer_.size()) {
        if (!WriteAll(STDOUT_FILENO, text, length) || !WriteAll(STDOUT_FILENO, &terminator_, 1)) {
            writeFailed_ = true;
        }
        return;
    }
    std::memcpy(buffer_.data() + used_, text, length);
    used_ += length;
    buffer_[used_++] = terminator_;
    if (stdoutIsTerminal_) {
        flush();
    }
}

void Output::flush() {
    if (used_ == 0) {
        return;
    }
    if (stdoutIsTerminal_) {
        eraseProgress();
    }
    if (!writeFailed_ && !WriteAll(STDOUT_FILENO, buffer_.data(), used_)) {
        writeFailed_ = true;
    }
    used_ = 0;
}

void Output::message(std::string_view caption, std::string_view text) {
    flush();
    eraseProgress();
    std::string all(caption);
    all += ": ";
    all += text;
    all += '\n';
    WriteError(all);
}

void Output::notice(std::string_view text) {
    flush();
    eraseProgress();
    std::string all("tqwfind-cli: ");
    all += text;
    all += '\n';
    WriteError(all);
}

void Output::tick(const char* (*status)()) {
    const int64_t now = NowMs();
    if (used_ > 0 && now - lastFlushMs_ >= kRefreshMs) {
        flush();
        lastFlushMs_ = now;
    }
    if (stderrIsTerminal_ && now - lastDrawMs_ >= kRefreshMs) {
        drawProgress(status());
        lastDrawMs_ = now;
    }
}

void Output::drawProgress(const char* status) {
    if (status[0] == '\0') {
        eraseProgress();
        return;
    }
    std::string shown(kEraseLine);
    const size_t room = static_cast<size_t>(TerminalColumns() - 1);
    for (size_t i = 0; status[i] != '\0' && i < room; ++i) {
        const auto c = static_cast<unsigned char>(status[i]);
        // A name from an archive may hold control bytes; the terminal gets none of them.
        shown += (c < ' ' || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    WriteError(shown);
    progressShown_ = true;
}

void Output::eraseProgress() {
    if (progressShown_) {
        WriteError(kEraseLine);
        progressShown_ = false;
    }
}

void Output::finish() {
    flush();
    eraseProgress();
}

void Output::counts(long files, long members, bool cancelled) {
    if (!stderrIsTerminal_) {
        return;
    }
    std::string text = std::to_string(files) + (files == 1 ? " file" : " files") + " and " +
                       std::to_string(members) +
                       (members == 1 ? " archive member" : " archive members") + " found";
    text += cancelled ? " (cancelled)\n" : "\n";
    WriteError(text);
}

} // namespace cli
