// GoogleTest expectation shared by the end-to-end tests: a key that ends the
// program, and the exit status it must end with.
#pragma once

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

// Taps `key` (the program's window must have the focus) and expects the
// program to end through exit(status); the program's stderr is shown if not.
inline void expect_key_ends_program(const XServer& x, Program& p, KeySym key, int status) {
    ASSERT_TRUE(tap_key(x, key));
    ExitInfo e;
    ASSERT_TRUE(wait_for_exit(p, kE2eTimeout, &e));
    EXPECT_TRUE(e.exited && e.code == status) << describe_exit(e) << "\n" << program_stderr(p);
}
