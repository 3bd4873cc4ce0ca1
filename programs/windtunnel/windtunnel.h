// windtunnel: a stream past a draggable obstacle on the 2D frame. (Its own
// hooks come with the program.)
#pragma once

#include "demo2d/demo2d.h"

extern const DemoVariant WINDTUNNEL_VARIANT;
