// The null platform, and the record in use, which starts as a copy of it.
#include "programs/plumeview/platform.h"

static void keep_matrix() {}
static void skip_look_at(double, double, double, double, double, double, double, double, double) {}
static void keep_pointer_shape(bool) {}
static bool stay_windowed() { return false; }
static void leave_focus_alone() {}
static bool read_no_pointer(int*, int*) { return false; }
static bool move_no_pointer(int, int) { return false; }

extern constexpr Platform NULL_PLATFORM = {keep_matrix,    skip_look_at,      keep_pointer_shape,
                                           stay_windowed,  leave_focus_alone, read_no_pointer,
                                           move_no_pointer};

// Constant-initialised: the mouse look built during static initialisation
// moves the pointer through it, whatever the order of the binary's files.
constinit Platform platform = NULL_PLATFORM;
