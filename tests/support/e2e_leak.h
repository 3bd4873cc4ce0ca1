// The leak check at quit of a real program in the sanitizer build, with leak
// detection on and only the GL driver's own memory suppressed, the driver
// each program's end-to-end reliability test includes once and instantiates
// with its QuitCase: the program quits with status 0 and no report on its
// quit key. (That the check reports a real leak is shown on a dragblock that
// loses a field, in tests/dragblock.) The normal build has no leak checker
// and skips them.
#pragma once

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <ostream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/window_fixture.h"

// One source file of a test binary includes this: the fixture, its test and
// the helpers are that file's own.
namespace {

using namespace e2e;

struct QuitCase {
    const char* name;
    const char* bin;
    KeySym key;
    const char* key_name;
    const char* title = "Vandrel";  // the 2D programs' window
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name << " on " << c.key_name; }

class LeakFreeQuitTest : public WindowTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(LeakFreeQuitTest, EndsWithStatus0AndNoLeakReport) {
    if (!built_with_asan())
        GTEST_SKIP() << "the leak check at quit needs LeakSanitizer, which only the sanitizer "
                        "build (build-asan/, -DVANDREL_SANITIZE=ON) has";
    const QuitCase& c = GetParam();
    WindowRun run;
    run.binary = c.bin;
    run.title = c.title;
    ASSERT_TRUE(open(run));
    // A few frames drawn, so that the driver has done its work.
    ASSERT_TRUE(shows([](const Image& img) { return img.width > 0; }, "a frame"));
    ASSERT_TRUE(key_ends(c.key, 0));
    EXPECT_EQ(program_stderr(p_).find("LeakSanitizer"), std::string::npos) << program_stderr(p_);
}

std::string quit_case_name(const testing::TestParamInfo<QuitCase>& info) {
    return std::string(info.param.name) + "_" + info.param.key_name;
}

}  // namespace
