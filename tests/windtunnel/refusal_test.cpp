// A refused allocation at each of windtunnel's start-up allocations
// (tests/support/refused_allocation.h): the frame's six fields, its obstacle
// map, the relaxation's workspace and its edge-rule lists.
#include "tests/support/refused_allocation.h"

#include "tests/windtunnel/tunnel_fixture.h"

namespace {

std::vector<const void*> windtunnel_arrays() {
    std::vector<const void*> a = frame_arrays();
    a.push_back(tunnel.obstacle_map);
    return a;
}

const ProgramArrays WINDTUNNEL = {{&WINDTUNNEL_VARIANT, "windtunnel", reset_tunnel_state},
                                  {FRAME_ARRAY_NAMES, "obstacle_map"},
                                  windtunnel_arrays};

size_t edge_rule_bytes() {
    return 3 * static_cast<size_t>(edge_rule_capacity(50)) * sizeof(FluidCellRule);
}

const SolverStorage WINDTUNNEL_STORAGE[] = {
    {&WINDTUNNEL, "workspace", workspace_bytes},
    {&WINDTUNNEL, "edge_rules", edge_rule_bytes},
};

INSTANTIATE_TEST_SUITE_P(EachArray, RefusedAllocation,
                         ::testing::ValuesIn(every_allocation(WINDTUNNEL)), refusal_name);
INSTANTIATE_TEST_SUITE_P(EachStore, RefusedSolverStorage, ::testing::ValuesIn(WINDTUNNEL_STORAGE),
                         storage_name);

}  // namespace
