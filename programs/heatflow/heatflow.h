// heatflow: convection on the 2D frame. (Its own hooks come with the program.)
#pragma once

#include "demo2d/demo2d.h"

extern const DemoVariant HEATFLOW_VARIANT;
