// The other clients of the desktop, through Xlib and the RandR extension.
#include "tests/plumeview/other_client.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace plumeview_test {

namespace {

// X errors of the test's own requests, counted instead of ending the test.
int last_error = 0;
// Keeps the code of the latest error only. Xlib's default handler would end the process; the
// return value is ignored.
int count_error(Display*, XErrorEvent* event) {
    last_error = event->error_code;
    return 0;
}

// Runs `request`, synced; false when the server answered with an error.
template <typename Request>
bool without_error(Display* display, Request request) {
    // Errors of earlier requests arrive here, under the previous handler, and are not blamed on
    // this request.
    XSync(display, False);
    last_error = 0;
    int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(count_error);
    request();
    // Requests are buffered and errors come asynchronously, so this must run before the old
    // handler goes back.
    XSync(display, False);
    XSetErrorHandler(before);
    return last_error == 0;
}

}  // namespace

bool grab_pointer(const e2e::XServer& x) {
    if (!x.display) return false;
    const int grab = XGrabPointer(x.display, DefaultRootWindow(x.display), False, 0, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
    XSync(x.display, False);
    if (grab != GrabSuccess) std::fprintf(stderr, "test: cannot grab the pointer (%d)\n", grab);
    return grab == GrabSuccess;
}

void release_pointer(const e2e::XServer& x) {
    if (!x.display) return;
    XUngrabPointer(x.display, CurrentTime);
    XSync(x.display, False);
}

bool pointer_held_elsewhere(const e2e::XServer& x) {
    if (!x.display) return false;
    // Probes by grabbing. Success means no other client holds the pointer, and the grab is undone
    // at once, which also ends a hold the test took with grab_pointer.
    const int grab = XGrabPointer(x.display, DefaultRootWindow(x.display), False, 0, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
    if (grab == GrabSuccess) XUngrabPointer(x.display, CurrentTime);
    XSync(x.display, False);
    return grab == AlreadyGrabbed || grab == GrabFrozen;
}

bool kill_client_of(const e2e::XServer& x, Window w) {
    if (!x.display) return false;
    // XKillClient has no reply, so a bad window shows only as an X error.
    return without_error(x.display, [&] { XKillClient(x.display, w); });
}

bool set_screen_mode(const e2e::XServer& x, int width, int height) {
    Display* display = x.display;
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources || resources->noutput == 0) {
        std::fprintf(stderr, "test: the server has no RandR outputs\n");
        if (resources) XRRFreeScreenResources(resources);
        return false;
    }
    RRMode mode = None;
    // The loop does not stop at a match: of several modes of this size, the last listed is used.
    for (int k = 0; k < resources->nmode; ++k)
        if (static_cast<int>(resources->modes[k].width) == width &&
            static_cast<int>(resources->modes[k].height) == height)
            mode = resources->modes[k].id;
    RROutput output = resources->outputs[0];
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    // Prefers the CRTC already driving the output, else the first one it could use.
    const RRCrtc crtc = info ? (info->crtc != None ? info->crtc
                                                   : (info->ncrtc > 0 ? info->crtcs[0] : None))
                             : None;
    bool done = false;
    if (mode != None && crtc != None) {
        done = without_error(display, [&] {
            // The mode shrinks before the screen, since RandR refuses a screen size that does not
            // hold every active CRTC.
            XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0,
                             &output, 1);
        });
        // The frame buffer shrunk to the mode, keeping the screen's density.
        const int screen = DefaultScreen(display);
        // Multiplied first: 320 mm over 1280 pixels gives 320 * 800 / 1280 = 200 mm for width 800,
        // while 800 / 1280 alone would be 0 in integers.
        const int mm_width = DisplayWidthMM(display, screen) * width / DisplayWidth(display, screen);
        const int mm_height =
            DisplayHeightMM(display, screen) * height / DisplayHeight(display, screen);
        // An X error from the mode request leaves the screen size untouched.
        done = done && without_error(display, [&] {
                   XRRSetScreenSize(display, root, width, height, mm_width, mm_height);
               });
    } else {
        std::fprintf(stderr, "test: no RandR mode %dx%d or no CRTC\n", width, height);
    }
    if (info) XRRFreeOutputInfo(info);
    XRRFreeScreenResources(resources);
    return done;
}

bool end_server(e2e::XServer& x) {
    // Closed before the server goes, because Xlib ends the process when it finds a connection
    // lost. The null makes later calls here return early.
    if (x.display) {
        XCloseDisplay(x.display);
        x.display = nullptr;
    }
    // A pid of 0 or below would make kill signal a whole process group or more.
    if (x.server.pid <= 0 || kill(x.server.pid, SIGTERM) != 0) return false;
    return e2e::wait_until([&] { return e2e::program_exited(x.server); }, e2e::kE2eTimeout);
}

}  // namespace plumeview_test
