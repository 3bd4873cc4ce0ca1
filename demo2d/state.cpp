// The frame's state record and the default hooks a program gets for every
// slot it leaves out of its table.
#include "demo2d/demo2d.h"

DemoState demo = {};

void hook_nothing() {}

bool hook_allocate_nothing() { return true; }

bool hook_pointer_unclaimed(int /*i*/, int /*j*/) { return false; }

void hook_before_step_nothing(float* /*density_src*/, float* /*vel_x_src*/, float* /*vel_y_src*/) {}

Rgb grey_vertex_colour(int /*i*/, int /*j*/, float d) { return {d, d, d}; }

bool no_overlay(int /*i*/, int /*j*/, Rgba* /*colour*/) { return false; }
