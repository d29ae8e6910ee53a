// The read-ahead workers of this process, counted by their threads' name, for the tests that
// check no worker outlives a walk.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/dos/readahead_pool.h"

namespace dostest {

// Read-ahead workers of this process now.
inline int ThreadCount() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == plat::dos::detail::kWorkerName ? 1 : 0;
    }
    return count;
}

// The times the read-ahead workers of this process have given their processor up (slept),
// all of them together.
inline long WorkerSleeps() {
    long sleeps = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != plat::dos::detail::kWorkerName) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view kField = "voluntary_ctxt_switches:";
            if (line.starts_with(kField)) {
                sleeps += std::stol(line.substr(kField.size()));
            }
        }
    }
    return sleeps;
}

// Once joined threads have left /proc too (a joined thread's task is reaped a moment after
// join returns); gives up after a second.
inline int SettledThreadCount(int expected) {
    for (int tries = 0; tries < 1000 && ThreadCount() != expected; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ThreadCount();
}

} // namespace dostest
