// The read-ahead workers of this process, counted by their threads' name, for the tests that
// check no worker outlives a walk.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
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

// Once joined threads have left /proc too (a joined thread's task is reaped a moment after
// join returns); gives up after a second.
inline int SettledThreadCount(int expected) {
    for (int tries = 0; tries < 1000 && ThreadCount() != expected; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ThreadCount();
}

} // namespace dostest
