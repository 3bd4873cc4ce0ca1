// A refused allocation at each of heatflow's start-up allocations
// (tests/support/refused_allocation.h): the frame's six fields, its two
// temperature fields, and the relaxation's workspace.
#include "tests/support/refused_allocation.h"

#include "tests/heatflow/heatflow_fixture.h"

namespace {

std::vector<const void*> heatflow_arrays() {
    std::vector<const void*> a = frame_arrays();
    a.push_back(heat.temperature);
    a.push_back(heat.temperature_src);
    return a;
}

const ProgramArrays HEATFLOW = {{&HEATFLOW_VARIANT, "heatflow", reset_heat_state},
                                {FRAME_ARRAY_NAMES, "temperature", "temperature_src"},
                                heatflow_arrays};

const SolverStorage HEATFLOW_STORAGE[] = {{&HEATFLOW, "workspace", workspace_bytes}};

INSTANTIATE_TEST_SUITE_P(EachArray, RefusedAllocation,
                         ::testing::ValuesIn(every_allocation(HEATFLOW)), refusal_name);
INSTANTIATE_TEST_SUITE_P(EachStore, RefusedSolverStorage, ::testing::ValuesIn(HEATFLOW_STORAGE),
                         storage_name);

}  // namespace
