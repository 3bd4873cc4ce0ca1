// The relaxation's workspace, per thread (workspace.cpp): one allocation with
// two band buffers (x and x0), the lane masks, the row starts and a table of
// N + 2 ints, sized for
// the largest layout of any path in the table, so that a thread that changes
// path keeps it. fluid_reserve makes it, fluid_release frees it, and it goes
// with its thread. fluid_reserve also starts the thread's workers (for the
// count in force) and fluid_release ends them (threads.h). Internal to
// fluidcore.
#pragma once

#include "layout.h"

namespace fluid_internal {

// True when this thread's workspace is there for N: made now if it is not
// and N was not refused before (a refused N is not asked for again, which
// would be in every cycle, until fluid_reserve is called).
bool workspace_for(int N);

// The layout of the reserved N for vectors of W lanes, on the workspace;
// lays the buffers out anew when the width changed since the last call.
FastLayout layout_for(int W);

// N + 2 ints of the reserved workspace for the relaxation's own use: one per
// band of a relaxation (relax.cpp), rewritten by each that uses it.
int* band_table();

// In a checked build, before the relaxation first applies a record's rule
// data in the layout: that its boundary, where one is set, gives the data's bits, on the
// workspace's buffers as scratch (so nothing is allocated), which are then
// laid out anew.
void check_rule_data(const FluidSolver& solver);

}  // namespace fluid_internal
