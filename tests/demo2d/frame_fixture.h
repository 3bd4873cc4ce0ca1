// Fixture of the frame's unit tests: the shared program fixture on a hook
// table the test owns (defaults but for N 64, filled in by each test), and a
// log the recording hooks append to, empty at every start.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo2d/demo2d.h"
#include "tests/support/program_fixture.h"

// What the recording hooks saw, in call order.
inline std::vector<std::string> g_log;

inline void clear_log() { g_log.clear(); }

class FrameTest : public ProgramTest {
protected:
    // Only the table's address is taken here; the member is built just after.
    FrameTest() : ProgramTest({&variant, "prog", clear_log}) {}

    DemoVariant variant{.default_n = 64};
};
