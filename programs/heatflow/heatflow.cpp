#include "programs/heatflow/heatflow.h"

const DemoVariant HEATFLOW_VARIANT = {
    .default_n = 64,
    .velocity_shown_at_start = true,
    .velocity_colour = {0.0f, 0.7f, 0.0f, 0.2f},
};
