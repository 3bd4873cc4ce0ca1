// Resizing a window from a test. Kept apart so the tests need not include
// Xlib, whose macros clash with GoogleTest's names.
#pragma once

#include "tests/e2e/harness.h"

// Asks the server to resize `w` (there is no window manager to refuse) and
// syncs; the program sees the new size through its reshape callback.
bool resize_window(const XServer& x, Window w, int width, int height);
