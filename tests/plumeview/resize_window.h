// Resizes a top-level window of the test's X server directly (there is no
// window manager), kept apart so the test files need not include Xlib.
#pragma once

#include "tests/e2e/harness.h"

bool resize_window(const XServer& x, Window w, int width, int height);
