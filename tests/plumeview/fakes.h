// Stand-ins for the viewer's seams: a recorder for the view matrix
// operations, a pointer that lives in two integers, and a random source that
// replays a list. ViewerFixture installs all three, resets the program's
// globals and allocates the fields; TearDown puts the real routines back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "programs/plumeview/camera.h"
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
void restore_real_routines();

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
