// heatflow under the input storm (tests/support/input_storm.h): after every
// cycle the frame's fields and both temperature fields are finite, and every
// cycle writes its totals line.
#include "tests/support/input_storm.h"

#include "tests/heatflow/heatflow_fixture.h"

namespace {

AssertionResult heatflow_sound() {
    if (AssertionResult r = frame_sound(); !r) return r;
    if (AssertionResult r = finite("temperature", heat.temperature); !r) return r;
    return finite("temperature_src", heat.temperature_src);
}

// A small grid keeps the storm short.
const StormCase HEATFLOW_STORM = {"heatflow",
                                  {&HEATFLOW_VARIANT, "heatflow", reset_heat_state},
                                  {"32", "0.1", "0", "0", "5", "100"},
                                  "sumd1=",
                                  heatflow_sound,
                                  nullptr,
                                  nullptr,
                                  nullptr};

INSTANTIATE_TEST_SUITE_P(Program, InputStorm, ::testing::Values(HEATFLOW_STORM),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
