#include "programs/windtunnel/windtunnel.h"

const DemoVariant WINDTUNNEL_VARIANT = {
    .default_n = 128,
    .velocity_shown_at_start = false,
    .velocity_colour = {0.7f, 0.0f, 0.0f, 0.2f},
};
