// GLUT's start-up past a window manager that is gone (app/glut_start.h):
// which X errors pass and when, and GLUT's complaints, let pass after such
// an error or written in GLUT's words with status 1.
#include <gtest/gtest.h>

#include <cstdarg>
#include <ostream>

#include "app/app.h"
#include "app/glut_start.h"

namespace {

// GLUT's call of its error callback: a format and its arguments.
void complain(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    glut_start_error(format, arguments);
    va_end(arguments);
}

constexpr int BAD_VALUE = 2;  // BadValue
constexpr int BAD_ATOM = 5;   // BadAtom
constexpr int CHANGE_PROPERTY = 18;  // X_ChangeProperty
constexpr int GLX_ERROR = 130;

struct ErrorCase {
    const char* name;
    int error_code, request_code;
    bool passes;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

const ErrorCase ERRORS[] = {
    {"BadWindowOfGetProperty", APP_X_BAD_WINDOW, APP_X_GET_PROPERTY, true},
    {"BadWindowOfAnotherRequest", APP_X_BAD_WINDOW, CHANGE_PROPERTY, false},
    {"BadAtomOfGetProperty", BAD_ATOM, APP_X_GET_PROPERTY, false},
    {"BadValueOfGetProperty", BAD_VALUE, APP_X_GET_PROPERTY, false},
    {"BadDrawableOfGetProperty", APP_X_BAD_DRAWABLE, APP_X_GET_PROPERTY, false},
    {"AnExtensionsError", GLX_ERROR, APP_X_GET_PROPERTY, false},
};

class GlutStartErrors : public ::testing::TestWithParam<ErrorCase> {
protected:
    void TearDown() override { end_glut_start(); }
};

// Only while GLUT starts, and only the read of a missing window.
TEST_P(GlutStartErrors, PassOnlyWhileGlutStarts) {
    const ErrorCase& c = GetParam();
    EXPECT_FALSE(x_error_passes_at_start(c.error_code, c.request_code)) << "before the start";
    begin_glut_start("prog");
    EXPECT_EQ(x_error_passes_at_start(c.error_code, c.request_code), c.passes);
    end_glut_start();
    EXPECT_FALSE(x_error_passes_at_start(c.error_code, c.request_code)) << "after the start";
}

INSTANTIATE_TEST_SUITE_P(Errors, GlutStartErrors, ::testing::ValuesIn(ERRORS),
                         [](const auto& info) { return std::string(info.param.name); });

// Each error let pass lets one complaint of GLUT pass, no more.
TEST(GlutStartComplaintsDeathTest, OneComplaintPassesPerErrorLetPass) {
    EXPECT_EXIT(
        {
            begin_glut_start("prog");
            x_error_passes_at_start(APP_X_BAD_WINDOW, APP_X_GET_PROPERTY);
            x_error_passes_at_start(APP_X_BAD_WINDOW, APP_X_GET_PROPERTY);
            complain(" ERROR:  Internal error <%s> in function %s", "read failed", "f");
            complain(" ERROR:  Internal error <%s> in function %s", "read failed", "f");
            complain("failed to open display '%s'", ":9");
        },
        ::testing::ExitedWithCode(1), "^freeglut \\(prog\\): failed to open display ':9'\n$");
}

struct ComplaintCase {
    const char* name;
    const char* program;
    const char* written;  // the whole of standard error, as a regular expression
};
void PrintTo(const ComplaintCase& c, std::ostream* os) { *os << c.name; }

const ComplaintCase COMPLAINTS[] = {
    {"WithTheProgramsName", "/bin/prog", "^freeglut \\(/bin/prog\\): failed to open display ':9'\n$"},
    {"EmptyName", "", "^freeglut failed to open display ':9'\n$"},
    {"NoName", nullptr, "^freeglut failed to open display ':9'\n$"},
};

class GlutStartNamesDeathTest : public ::testing::TestWithParam<ComplaintCase> {};

// Without an error let pass, a complaint ends the process as GLUT would.
TEST_P(GlutStartNamesDeathTest, AComplaintWithoutAnErrorEndsInGlutsWords) {
    const ComplaintCase& c = GetParam();
    EXPECT_EXIT(
        {
            begin_glut_start(c.program);
            complain("failed to open display '%s'", ":9");
        },
        ::testing::ExitedWithCode(1), c.written);
    // An error that does not pass lets no complaint pass either.
    EXPECT_EXIT(
        {
            begin_glut_start(c.program);
            x_error_passes_at_start(BAD_ATOM, APP_X_GET_PROPERTY);
            complain("failed to open display '%s'", ":9");
        },
        ::testing::ExitedWithCode(1), c.written);
}

INSTANTIATE_TEST_SUITE_P(Names, GlutStartNamesDeathTest, ::testing::ValuesIn(COMPLAINTS),
                         [](const auto& info) { return std::string(info.param.name); });

// A new start forgets errors let pass in an earlier one.
TEST(GlutStartComplaintsDeathTest, ANewStartForgetsEarlierErrors) {
    EXPECT_EXIT(
        {
            begin_glut_start("prog");
            x_error_passes_at_start(APP_X_BAD_WINDOW, APP_X_GET_PROPERTY);
            end_glut_start();
            begin_glut_start("prog");
            complain("failed to open display '%s'", ":9");
        },
        ::testing::ExitedWithCode(1), "^freeglut \\(prog\\): failed to open display ':9'\n$");
}

}  // namespace
