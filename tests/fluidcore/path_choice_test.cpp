// Choosing the path by name through fluidcore.h alone: every listed name
// can be chosen and is then the calling thread's path; a name that is no
// path here leaves the path as it was; the choice is the calling thread's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fluidcore/fluidcore.h"
#include "tests/support/threads.h"

namespace {

std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const char* const* name = fluid_path_names(); *name != nullptr; ++name)
        names.push_back(*name);
    return names;
}

bool listed(const char* name) {
    for (const std::string& n : listed_names())
        if (n == name) return true;
    return false;
}

// Puts the thread's path back, whatever a test chose.
class PathChoice : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(fluid_use_path(saved)); }
    const char* saved = fluid_path_name();
};

TEST_F(PathChoice, EveryListedNameCanBeChosenAndIsThenReported) {
    const std::vector<std::string> names = listed_names();
    ASSERT_GE(names.size(), 2u) << "the plain loops and portable16 are on every target";
    EXPECT_EQ(names.back(), "plain");
    const char* const known[] = {"avx512", "avx2", "wasm128", "portable16", "plain"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        bool is_known = false;
        for (const char* name : known) is_known = is_known || names[k] == name;
        EXPECT_TRUE(is_known) << names[k];
        for (std::size_t m = 0; m < k; ++m) EXPECT_NE(names[m], names[k]) << "listed twice";
    }
    // The same static array on every call.
    EXPECT_EQ(fluid_path_names(), fluid_path_names());
    // In both directions, so that each choice changes the path.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[pass == 0 ? k : names.size() - 1 - k];
            EXPECT_TRUE(fluid_use_path(name.c_str())) << name;
            EXPECT_STREQ(fluid_path_name(), name.c_str());
        }
}

TEST_F(PathChoice, ANameThatIsNoPathHereChangesNothing) {
    std::vector<const char*> refused = {nullptr, "",      "AVX2",   "Plain",  "plain ",
                                        " plain", "avx",  "avx5120", "unknown", "portable"};
    // The paths of other builds or processors, by their names.
    for (const char* name : {"avx512", "avx2", "wasm128"})
        if (!listed(name)) refused.push_back(name);
    for (const std::string& start : listed_names()) {
        ASSERT_TRUE(fluid_use_path(start.c_str()));
        for (const char* name : refused) {
            EXPECT_FALSE(fluid_use_path(name)) << (name ? name : "null");
            EXPECT_STREQ(fluid_path_name(), start.c_str()) << (name ? name : "null");
        }
    }
}

// A new thread runs the first listed path; what one thread chooses neither
// another running thread nor a new one sees.
TEST_F(PathChoice, TheChoiceIsTheCallingThreads) {
    SKIP_WITHOUT_THREADS();
    const std::vector<std::string> names = listed_names();
    ASSERT_TRUE(fluid_use_path("plain"));
    std::string first_seen, after_choice;
    std::thread other([&] {
        first_seen = fluid_path_name();
        fluid_use_path(names[names.size() - 2].c_str());
        after_choice = fluid_path_name();
    });
    other.join();
    EXPECT_EQ(first_seen, names.front());
    EXPECT_EQ(after_choice, names[names.size() - 2]);
    EXPECT_STREQ(fluid_path_name(), "plain");
    std::string on_new_thread;
    std::thread([&] { on_new_thread = fluid_path_name(); }).join();
    EXPECT_EQ(on_new_thread, names.front());
}

}  // namespace
