// What tqwfind-cli writes: the found records on standard output; notes, errors, the progress
// line and the closing counts on standard error.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/cli/text.h"

namespace cli {

class Output {
  public:
    explicit Output(bool print0);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // How outside text goes into records: escaped, unless the records are NUL-ended and go
    // to something other than a terminal.
    Controls recordControls() const { return recordControls_; }
    char terminator() const { return terminator_; }
    bool stderrIsTerminal() const { return stderrIsTerminal_; }

    // One record, its terminator included; whole records only ever leave the buffer.
    void record(std::string_view bytes);
    // "tqwfind-cli: " and the text (already shown safely) on its own line of standard error.
    void say(std::string_view text);
    // Called at every poll of the display: sends buffered records on and redraws the
    // progress line, each at most ten times a second. Cheap when there is nothing to do: the
    // clock is looked at only every few polls. status(context) is what the progress line
    // shows (code page text).
    using StatusText = const char* (*)(void* context);
    void tick(StatusText status, void* context) {
        if (used_.load(std::memory_order_relaxed) == 0 && !stderrIsTerminal_) {
            return; // nothing waits to be sent and there is no progress line
        }
        if (pollsUntilClockLook_ > 0) {
            --pollsUntilClockLook_;
            return;
        }
        tickByClock(status, context);
    }
    // Erases the progress line and sends every buffered record on.
    void finish();
    // Counts at the end, on a terminal only.
    void counts(long files, long members, bool cancelled);

    bool writeFailed() const { return writeFailed_; }

    // From the SIGTERM handler: writes the buffered records unless a flush is under way, and
    // erases the progress line. False when a flush is under way (it ends the process after).
    bool flushFromSignal();

  private:
    static constexpr size_t kBufferSize = 64 * 1024;
    // The walk polls for every entry, thousands of times a tenth of a second: the clock is
    // looked at every this many polls that have something to do, which delays a flush or a
    // redraw by a few entries at most.
    static constexpr unsigned kPollsPerClockLook = 32;
    // Out of line, so that a poll with nothing to do costs a few instructions.
    [[gnu::noinline]] void tickByClock(StatusText status, void* context);
    void flush();
    void eraseProgress();
    void drawProgress(const char* status);

    char terminator_;
    Controls recordControls_;
    bool stdoutIsTerminal_;
    bool stderrIsTerminal_;
    std::atomic<bool> progressShown_ = false;
    bool writeFailed_ = false;
    int64_t lastFlushMs_ = 0;
    int64_t lastDrawMs_ = 0;
    unsigned pollsUntilClockLook_ = 0;   // the first poll with something to do looks at once
    std::atomic<bool> flushing_ = false; // a write of the buffer is under way
    std::atomic<size_t> used_ = 0;       // bytes of whole records in the buffer
    std::array<char, kBufferSize> buffer_{};
};

// SIGTERM and SIGHUP write every whole record found so far, then end the process by the
// signal. A signal that the starting process left ignored stays ignored, as for SIGINT.
void FlushOnTerminate(Output& output);
// Set when such a signal came during a flush; the flush then ends the process.
void EndIfTerminated();
// Whether the signal is ignored, as the process that started this one may have left it
// (a background job of a shell without job control, nohup).
bool IgnoredFromStart(int signalNumber);

} // namespace cli
