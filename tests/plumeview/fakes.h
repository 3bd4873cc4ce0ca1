// Stand-ins for the viewer's seams: a recorder for the view matrix
// operations, a recorder for the window actions of the key bindings, a
// pointer that lives in two integers, and a random source that replays a
// list. ViewerFixture installs them all, resets the viewer's state and
// allocates the fields; TearDown puts back the routines the test binary was
// linked with (the stand-ins of the logic and the null pointer layer).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "programs/plumeview/camera.h"
#include "programs/plumeview/keys.h"
#include "programs/plumeview/plumeview.h"
#include "programs/plumeview/pointer.h"

struct LookAt {
    double eye[3];
    double centre[3];
    double up[3];
};

struct ViewRecord {
    int identity_loads = 0;
    int look_ats = 0;
    LookAt last{};
};
extern ViewRecord view_record;

// The window actions in the order asked for: 'H' pointer hidden, 'A' arrow
// shown, 'G' game mode toggled.
extern std::vector<char> window_record;

struct FakePointer {
    bool reachable = true;  // false: behaves like a missing display
    int x = 0;
    int y = 0;
    int moves = 0;
};
extern FakePointer fake_pointer;

// Replays the values in order, then repeats the last one.
extern std::vector<int> fake_draws;
extern std::size_t fake_draw_count;

void install_fakes();
void restore_linked_routines();

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
