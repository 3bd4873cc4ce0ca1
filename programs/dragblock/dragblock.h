// dragblock: a solid block in a stream on the 2D frame. (Its own hooks come
// with the program.)
#pragma once

#include "demo2d/demo2d.h"

extern const DemoVariant DRAGBLOCK_VARIANT;
