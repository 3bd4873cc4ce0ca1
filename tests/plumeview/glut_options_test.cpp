// The display GLUT's options name, read as glutInit reads them: each case
// is a command line and what glutInit does with it (what it opens, or that
// it refuses the line), as freeglut behaves.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "programs/plumeview/glut_options.h"

namespace {

struct Line {
    const char* name;
    std::vector<const char*> argv;  // the program's name first
    const char* display;            // null: the one DISPLAY names
    bool accepted;
};
void PrintTo(const Line& line, std::ostream* os) { *os << line.name; }

const Line LINES[] = {
    {"none", {"plumeview"}, nullptr, true},
    {"plain", {"plumeview", "-display", ":5"}, ":5", true},
    {"among_other_words", {"plumeview", "x", "-display", ":5", "y"}, ":5", true},
    {"last_one_counts", {"plumeview", "-display", ":5", "-display", ":6"}, ":6", true},
    // The value of -geometry, whatever it looks like, is no option.
    {"geometry_takes_the_option", {"plumeview", "-geometry", "-display", ":5"}, nullptr, true},
    {"geometry_with_its_value",
     {"plumeview", "-geometry", "80x60+1+2", "-display", ":5"},
     ":5",
     true},
    {"geometry_twice", {"plumeview", "-geometry", "-geometry", "-display", ":5"}, ":5", true},
    {"geometry_takes_a_last_display", {"plumeview", "-geometry", "-display"}, nullptr, true},
    // Nor is the value of -display: glutInit tries to open that name.
    {"display_takes_an_option", {"plumeview", "-display", "-geometry", "80x60"}, "-geometry", true},
    {"display_takes_display", {"plumeview", "-display", "-display", ":5"}, "-display", true},
    // The options without a value take nothing after them.
    {"options_without_value",
     {"plumeview", "-direct", "-iconic", "-display", ":5", "-gldebug", "-sync"},
     ":5",
     true},
    {"indirect_takes_nothing", {"plumeview", "-indirect", "-display", ":5"}, ":5", true},
    // Whole words only, and "--" ends nothing.
    {"near_misses",
     {"plumeview", "--display", ":5", "-Display", ":6", "-display=:7"},
     nullptr,
     true},
    {"double_dash", {"plumeview", "--", "-display", ":5"}, ":5", true},
    {"program_name_is_no_option", {"-display", ":5"}, nullptr, true},
    // An option that wants a value as the last word: glutInit ends the
    // program before opening anything.
    {"display_last", {"plumeview", "-display"}, nullptr, false},
    {"display_last_after_one", {"plumeview", "-display", ":5", "-display"}, nullptr, false},
    {"geometry_last", {"plumeview", "-display", ":5", "-geometry"}, nullptr, false},
};

class GlutDisplayTest : public ::testing::TestWithParam<Line> {};

TEST_P(GlutDisplayTest, FindsTheDisplayGlutOpens) {
    const Line& line = GetParam();
    const GlutDisplay found = glut_display(static_cast<int>(line.argv.size()), line.argv.data());
    EXPECT_EQ(found.accepted, line.accepted);
    if (line.display == nullptr)
        EXPECT_EQ(found.name, nullptr) << found.name;
    else
        EXPECT_STREQ(found.name, line.display);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, GlutDisplayTest, ::testing::ValuesIn(LINES),
                         [](const ::testing::TestParamInfo<Line>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
