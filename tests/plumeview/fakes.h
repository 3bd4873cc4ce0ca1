// Fakes for the viewer's platform and random source, and the one fixture of
// the viewer's tests: a recorder for the view entries, a recorder for the
// window entries, a pointer that lives in two integers, and a random source
// that replays a list. install_fakes puts them into `platform` and
// `viewer.random_source`; remove_fakes puts back the null platform and the
// default random source. ViewerFixture starts each test from the viewer as
// start-up leaves it (settings, cleared fields, the camera at its start
// place, a fresh mouse look) over the fakes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "programs/plumeview/camera.h"
#include "programs/plumeview/keys.h"
#include "programs/plumeview/platform.h"
#include "programs/plumeview/plumeview.h"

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
// shown, 'G' game mode toggled, 'F' the first window focused. Recording
// allocates: a test that counts allocations puts its own window entries
// into `platform`.
extern std::vector<char> window_record;
// Whether the fake game mode is on: each toggle flips it.
extern bool fake_game_mode;

struct FakePointer {
    bool reachable = true;  // false: behaves like a missing display
    int x = 0;
    int y = 0;
    int moves = 0;
};
extern FakePointer fake_pointer;

// Replays the values in order, then repeats the last one; 0 when empty.
extern std::vector<int> fake_draws;
extern std::size_t fake_draw_count;

void install_fakes();
void remove_fakes();

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
