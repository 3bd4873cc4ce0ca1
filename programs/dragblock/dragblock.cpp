#include "programs/dragblock/dragblock.h"

const DemoVariant DRAGBLOCK_VARIANT = {
    .default_n = 64,
    .extra_help_line = "\t Move the Object by grabbing it with the mouse\n",
    .velocity_shown_at_start = false,
    .velocity_colour = {0.7f, 0.0f, 0.0f, 0.2f},
};
