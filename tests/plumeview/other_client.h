// What other clients of the desktop do to the viewer from outside, on the
// test's own connection to its server: hold the pointer, kill the viewer's
// client (as xkill does), change the screen's size (as xrandr does), and
// end the server under it. Each call syncs and reports an X error as
// failure. Xlib is kept out of this header, as out of the harness's.
#pragma once

#include "tests/e2e/harness.h"

namespace plumeview_test {

// The pointer grabbed on the root window by the test's client, until
// release_pointer or the end of the connection.
bool grab_pointer(const e2e::XServer& x);
void release_pointer(const e2e::XServer& x);
// True while another client than the test's holds the pointer.
bool pointer_held_elsewhere(const e2e::XServer& x);

// XKillClient on the client that made window `w`, as xkill does.
bool kill_client_of(const e2e::XServer& x, Window w);

// The screen set to the RandR mode `width` x `height` on its first output,
// and its frame buffer to the same size, as
// `xrandr --output DUMMY0 --mode 800x600 --fb 800x600` does.
bool set_screen_mode(const e2e::XServer& x, int width, int height);

// The test's connection closed, then the server terminated and reaped, its
// clients' connections lost.
bool end_server(e2e::XServer& x);

}  // namespace plumeview_test
