// The thread count: what fluid_set_threads keeps, per thread.
#include <gtest/gtest.h>

#include <thread>

#include "fluidcore/fluidcore.h"
#include "tests/support/threads.h"

#if !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace {

// Puts the count back as the test found it.
struct KeepThreads {
    // Read when the guard is constructed, so declare the guard before the test's first
    // fluid_set_threads; the destructor then restores the count even if the test returns early.
    int before = fluid_threads();
    ~KeepThreads() { fluid_set_threads(before); }
};

#if defined(__EMSCRIPTEN__)
TEST(ThreadCount, IsOneWhateverIsAskedForInTheWebAssemblyBuild) {
    for (int asked : {0, 1, 4, -1}) {
        EXPECT_EQ(fluid_set_threads(asked), 1) << "asked " << asked;
        EXPECT_EQ(fluid_threads(), 1);
    }
}
#else
// Counts the processors in the calling thread's affinity mask, which may be fewer than the machine
// has; if the mask can't be read, the answer is 1.
int allowed_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return CPU_COUNT(&set);
}

TEST(ThreadCount, OneUntilSetThenWhatWasAskedForWithinItsBounds) {
    KeepThreads keep;
    EXPECT_EQ(fluid_threads(), 1);
    struct Case {
        int asked, in_force;
    };
    // 3 and 1 are kept as asked, five above the maximum is cut to the maximum, and 0 selects the
    // allowed processors.
    const Case cases[] = {{3, 3}, {1, 1}, {FLUID_MAX_THREADS + 5, FLUID_MAX_THREADS},
                          {0, allowed_processors()}};
    for (const Case& c : cases) {
        EXPECT_EQ(fluid_set_threads(c.asked), c.in_force) << "asked " << c.asked;
        EXPECT_EQ(fluid_threads(), c.in_force) << "asked " << c.asked;
    }
    fluid_set_threads(4);
    EXPECT_EQ(fluid_set_threads(-1), 4) << "a negative count changes nothing";
    EXPECT_EQ(fluid_threads(), 4);
}
#endif

TEST(ThreadCount, IsTheCallingThreadsOwn) {
    SKIP_WITHOUT_THREADS();
    KeepThreads keep;
    // 5 differs from both the starting 1 and the other thread's 2, so a count shared between
    // threads would show.
    fluid_set_threads(5);
    const int mine = fluid_threads();
    int other_first = 0, other_after = 0;
    std::thread other([&] {
        other_first = fluid_threads();
        other_after = fluid_set_threads(2);
    });
    // The lambda writes both locals without a lock; joining first makes them readable here.
    other.join();
    EXPECT_EQ(other_first, 1);
    EXPECT_EQ(other_after, 2);
    EXPECT_EQ(fluid_threads(), mine);
}

}  // namespace
