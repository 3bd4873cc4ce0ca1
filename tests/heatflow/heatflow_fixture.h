// Fixture of heatflow's unit tests: the shared program fixture on heatflow's
// own table, with the temperature record back at its start value (no fields,
// temp_diff 0) after every test and at every start.
#pragma once

#include "programs/heatflow/heatflow.h"
#include "tests/support/program_fixture.h"

inline void reset_heat_state() { heat = HeatState{}; }

class HeatflowTest : public ProgramTest {
protected:
    HeatflowTest() : ProgramTest({&HEATFLOW_VARIANT, "heatflow", reset_heat_state}) {}
};
