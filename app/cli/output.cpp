// Standard output carries nothing but found records; everything else goes to standard
// error, and the progress line only when standard error is a terminal.
#include "app/cli/output.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace cli {

namespace {

// An atomic that used a lock could deadlock in the handler if the signal came while the lock was
// held.
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the SIGTERM handler reads them");

constexpr int64_t kRefreshMs = 100; // ten times a second at most
constexpr int kFallbackColumns = 80;
// Goes back to the first column and clears to the end of the line.
constexpr char kEraseLine[] = "\r\033[K";
constexpr long kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000;
constexpr std::string_view kPrefix = "tqwfind-cli: ";

Output* gTerminating = nullptr;
volatile std::sig_atomic_t gTerminated = 0; // the ending signal that came, or 0

// The signals that end the run once the lines found so far are written: SIGTERM, and SIGHUP
// (a closed terminal, a dropped remote session) likewise.
constexpr std::array<int, 2> kEndingSignals = {SIGTERM, SIGHUP};

// The monotonic clock does not jump when the time of day is set, and the coarse one is cheap and
// exact enough for steps of 100 ms. 2 s and 500000000 ns give 2500.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

// Writes all of data; false on an error other than an interruption. Safe in a signal handler.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take fewer bytes than asked for, as into a pipe, so the loop goes on with the
        // rest.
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
    // A terminal may report a width of 0, which also leads to the fallback.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kFallbackColumns;
}

// The first `columns` characters of UTF-8 text (a character is counted at its first byte).
std::string_view FirstColumns(std::string_view text, size_t columns) {
    constexpr unsigned char kFollowMask = 0xC0, kFollow = 0x80;
    size_t shown = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // shown is raised at first bytes alone, as the && skips it for following bytes. The cut
        // falls before a first byte, so no character is split: with 2 columns, an "a", a two-byte
        // letter and a "b" give the first 3 bytes.
        if ((static_cast<unsigned char>(text[i]) & kFollowMask) != kFollow && shown++ == columns) {
            return text.substr(0, i);
        }
    }
    return text;
}

// Ends as the signal's default action would, also from inside its handler (where it is
// blocked).
[[noreturn]] void EndBySignal(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, signalNumber);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    std::raise(signalNumber);
    _exit(128 + signalNumber); // not reached: the default action ends the process
}

extern "C" void OnTerminate(int signalNumber) {
    if (gTerminated != 0 || gTerminating == nullptr) {
        EndBySignal(gTerminated != 0 ? gTerminated : signalNumber);
    }
    gTerminated = signalNumber;
    if (gTerminating->flushFromSignal()) {
        EndBySignal(signalNumber);
    }
}

} // namespace

Output::Output(bool print0)
    : terminator_(print0 ? '\0' : '\n'), stdoutIsTerminal_(isatty(STDOUT_FILENO) == 1),
      stderrIsTerminal_(isatty(STDERR_FILENO) == 1) {
    // Names are kept raw for -0 into a pipe or file; on a terminal they are escaped even with -0.
    recordControls_ = print0 && !stdoutIsTerminal_ ? Controls::Keep : Controls::Escape;
}

void Output::record(std::string_view bytes) {
    size_t used = used_.load();
    // Older records are written first to keep the order, and a record is not split between two
    // flushes.
    if (used + bytes.size() > buffer_.size()) {
        flush();
        used = 0;
    }
    // Too big for even an empty buffer, so it is written directly; the flush above has already
    // emptied the buffer.
    if (bytes.size() > buffer_.size()) {
        flushing_ = true;
        if (!writeFailed_ && !WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) {
            writeFailed_ = true;
        }
        flushing_ = false;
        EndIfTerminated();
        return;
    }
    // Copied before used_ is raised: a signal in between finds the old size and does not write
    // half a record.
    std::memcpy(buffer_.data() + used, bytes.data(), bytes.size());
    used_.store(used + bytes.size()); // only now does the record count as buffered
    if (stdoutIsTerminal_) {
        flush();
    }
}

void Output::flush() {
    if (used_.load() == 0) {
        return;
    }
    // The progress line is in the way just when both streams can share the screen.
    if (stdoutIsTerminal_) {
        eraseProgress();
    }
    // Set before the write, so that a SIGTERM in the middle does not make the handler write the
    // same bytes again. It is cleared after used_ is 0, when the buffer has nothing left to
    // repeat.
    flushing_ = true;
    // After one failed write no more are tried, and the buffer is still emptied so that the run
    // can go on.
    if (!writeFailed_ && !WriteAll(STDOUT_FILENO, buffer_.data(), used_.load())) {
        writeFailed_ = true;
    }
    used_.store(0);
    flushing_ = false;
    EndIfTerminated();
}

// Runs inside the handler, so it keeps to atomics and write.
bool Output::flushFromSignal() {
    if (flushing_.load()) {
        return false;
    }
    WriteAll(STDOUT_FILENO, buffer_.data(), used_.load());
    used_.store(0);
    if (progressShown_.load()) {
        WriteAll(STDERR_FILENO, kEraseLine, sizeof kEraseLine - 1);
    }
    return true;
}

void Output::say(std::string_view text) {
    // Found lines come out before the message, so the two keep their order on a shared screen.
    flush();
    eraseProgress();
    std::string all(kPrefix);
    all += text;
    all += '\n';
    WriteError(all);
}

void Output::tickByClock(StatusText status, void* context) {
    pollsUntilClockLook_ = kPollsPerClockLook - 1;
    const int64_t now = NowMs();
    if (used_.load() > 0 && now - lastFlushMs_ >= kRefreshMs) {
        flush();
        lastFlushMs_ = now;
    }
    if (stderrIsTerminal_ && now - lastDrawMs_ >= kRefreshMs) {
        drawProgress(status(context));
        lastDrawMs_ = now;
    }
}

void Output::drawProgress(const char* status) {
    if (status[0] == '\0') {
        eraseProgress();
        return;
    }
    const std::string shown = Shown(status, Source::Ansi);
    std::string line(kEraseLine);
    // One column is left free so that the cursor does not wrap to a new line, which the erase
    // could not undo: 80 columns show at most 79 characters.
    line += FirstColumns(shown, static_cast<size_t>(TerminalColumns() - 1));
    WriteError(line);
    progressShown_ = true;
}

void Output::eraseProgress() {
    if (progressShown_.load()) {
        WriteError(kEraseLine);
        progressShown_ = false;
    }
}

void Output::finish() {
    flush();
    eraseProgress();
}

// 1 and 2 give "1 file and 2 archive members found".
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

bool IgnoredFromStart(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void FlushOnTerminate(Output& output) {
    gTerminating = &output;
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kEndingSignals) {
        sigaddset(&action.sa_mask, signalNumber); // one handler at a time
    }
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kEndingSignals) {
        if (!IgnoredFromStart(signalNumber)) {
            sigaction(signalNumber, &action, nullptr);
        }
    }
}

void EndIfTerminated() {
    if (gTerminated != 0) {
        gTerminating->flushFromSignal();
        EndBySignal(gTerminated);
    }
}

} // namespace cli
