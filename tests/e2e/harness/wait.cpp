// Waiting: the one polling loop every timed wait of the harness goes through.
#include "tests/e2e/harness.h"

#include <algorithm>
#include <chrono>

namespace e2e {

bool wait_until(const std::function<bool()>& done, double timeout_seconds) {
    using clock = std::chrono::steady_clock;
    // At most a day, so the conversion to clock ticks cannot overflow.
    if (!(timeout_seconds > 0)) timeout_seconds = 0;
    timeout_seconds = std::min(timeout_seconds, 86400.0);
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                             std::chrono::duration<double>(timeout_seconds));
    // Short polls first so fast conditions return quickly, then back off so a
    // long wait costs little CPU on a loaded machine. An expensive check (a
    // screenshot scanned pixel by pixel) waits at least as long as it took,
    // leaving most of the CPU to the program under test.
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const auto start = clock::now();
        if (done()) return true;
        const auto now = clock::now();
        if (now >= deadline) return false;
        auto sleep = std::max<clock::duration>(pause, now - start);
        std::this_thread::sleep_for(std::min<clock::duration>(sleep, deadline - now));
        if (pause < std::chrono::milliseconds(50))
            pause += pause / 2 + std::chrono::milliseconds(1);
    }
}

}  // namespace e2e
