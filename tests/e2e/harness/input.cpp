// Input: pointer motion, buttons and keys sent through XTest, each synced
// with the server before it returns.
#include "tests/e2e/harness.h"
#include "tests/e2e/harness/internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <cstdio>

namespace e2e {

namespace {

// `sent` is already evaluated when this runs, so the event is queued and the sync makes the server
// process it. The client that receives the event may still not have handled it.
bool synced(const XServer& x, bool sent, const char* what) {
    XSync(x.display, False);
    if (!sent) std::fprintf(stderr, "e2e: XTest %s failed\n", what);
    return sent;
}

// Buttons 4 and 5 are the wheel by X convention, so a scroll step is a press and a release of one
// of them.
bool valid_button(int button) {
    if (button >= 1 && button <= 5) return true;
    std::fprintf(stderr, "e2e: no mouse button %d (1..5)\n", button);
    return false;
}

// Keycode for `sym` and whether Shift is needed to produce it.
bool key_for(const XServer& x, KeySym sym, KeyCode* code, bool* shift) {
    *code = XKeysymToKeycode(x.display, sym);
    // XKeysymToKeycode returns 0 when no key carries the keysym.
    if (*code == 0) {
        // The name is null for a value Xlib does not know, so the message falls back to "?".
        const char* name = XKeysymToString(sym);
        std::fprintf(stderr, "e2e: keysym %s (0x%lx) is not on the keymap\n", name ? name : "?",
                     sym);
        return false;
    }
    int per_code = 0;
    // The list holds the key's symbols by level: index 0 without Shift, index 1 with it.
    KeySym* syms = XGetKeyboardMapping(x.display, *code, 1, &per_code);
    *shift = false;
    if (syms && per_code > 0) {
        KeySym lower = 0, upper = 0;
        XConvertCase(syms[0], &lower, &upper);
        // A symbol found at the first level needs no Shift, even if the second level repeats it.
        if (syms[0] != sym) {
            bool at_shift_level = per_code > 1 && syms[1] == sym;
            // A key may list only its lowercase letter. For XK_A on a key with just "a",
            // XConvertCase gives lower "a" and upper "A", so Shift is implied. For "!" on a key
            // listing "1" and "!", the test above already matches.
            bool implied_upper =
                (per_code < 2 || syms[1] == NoSymbol) && sym == upper && sym != lower;
            *shift = at_shift_level || implied_upper;
        }
    }
    if (syms) XFree(syms);
    return true;
}

// Only queues the event. Callers pass the result through synced().
bool key_event(const XServer& x, KeyCode code, bool down) {
    return XTestFakeKeyEvent(x.display, code, down ? True : False, CurrentTime) != 0;
}

}  // namespace

bool move_pointer(const XServer& x, int screen_x, int screen_y) {
    if (!x.display) return false;
    return synced(x,
                  XTestFakeMotionEvent(x.display, DefaultScreen(x.display), screen_x, screen_y,
                                       CurrentTime) != 0,
                  "motion");
}

// Takes window coordinates and adds the window's position at this moment: a window at (100, 50)
// and a point (10, 5) give (110, 55). A window that moves afterwards is not followed.
bool move_pointer_in_window(const XServer& x, Window w, int wx, int wy) {
    WindowGeometry g;
    if (!window_geometry(x, w, &g)) return false;
    return move_pointer(x, g.x + wx, g.y + wy);
}

// Either output may be null when the caller wants only one coordinate.
bool pointer_position(const XServer& x, int* screen_x, int* screen_y) {
    if (!x.display) return false;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x.display, DefaultRootWindow(x.display), &root, &child, &rx, &ry, &wx, &wy,
                       &mask)) {
        std::fprintf(stderr, "e2e: XQueryPointer failed\n");
        return false;
    }
    if (screen_x) *screen_x = rx;
    if (screen_y) *screen_y = ry;
    return true;
}

// The button stays down until release_button is called for it, which is what makes a drag
// possible.
bool press_button(const XServer& x, int button) {
    if (!x.display || !valid_button(button)) return false;
    return synced(
        x, XTestFakeButtonEvent(x.display, static_cast<unsigned>(button), True, CurrentTime) != 0,
        "button press");
}

bool release_button(const XServer& x, int button) {
    if (!x.display || !valid_button(button)) return false;
    return synced(
        x, XTestFakeButtonEvent(x.display, static_cast<unsigned>(button), False, CurrentTime) != 0,
        "button release");
}

// Shift, when needed, stays down together with the key until release_key is called with the same
// keysym.
bool press_key(const XServer& x, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift)) return false;
    bool ok = true;
    // Shift goes down first, since the server stamps the key event with the modifiers held at that
    // moment.
    if (shift) ok = key_event(x, XKeysymToKeycode(x.display, XK_Shift_L), true);
    ok = key_event(x, code, true) && ok;
    return synced(x, ok, "key press");
}

bool release_key(const XServer& x, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift)) return false;
    // The reverse order of press_key: the key goes up while Shift is still held, then Shift.
    bool ok = key_event(x, code, false);
    if (shift) ok = key_event(x, XKeysymToKeycode(x.display, XK_Shift_L), false) && ok;
    return synced(x, ok, "key release");
}

bool tap_key(const XServer& x, KeySym sym) { return press_key(x, sym) && release_key(x, sym); }

// Queues press and release before a single sync, where tap_key syncs after each, so the two reach
// the server back to back. Keysyms that need Shift are refused.
bool tap_key_at_once(const XServer& x, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift) || shift) return false;
    const bool ok = key_event(x, code, true) && key_event(x, code, false);
    return synced(x, ok, "key tap");
}

// Delivers the key straight to `w` whatever has the focus. Clients can see that such an event was
// sent by another client, and some ignore it.
bool send_key_to_window(const XServer& x, Window w, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift)) return false;
    XKeyEvent key = {};
    key.display = x.display;
    key.window = w;
    key.root = DefaultRootWindow(x.display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.same_screen = True;
    // No Shift key is really pressed here, so the modifier has to be written into the event.
    key.state = shift ? ShiftMask : 0;
    key.keycode = code;
    QuietErrors quiet(x.display);
    bool sent = true;
    for (int type : {KeyPress, KeyRelease}) {
        key.type = type;
        XEvent event;
        event.xkey = key;
        // The mask decides who receives the event, not its type: a client that selected only key
        // presses also gets the release. The call stands before `&& sent`, so the release goes out
        // even if the press failed.
        sent = XSendEvent(x.display, w, True, KeyPressMask, &event) != 0 && sent;
    }
    XSync(x.display, False);
    if (quiet.failed() || !sent) {
        std::fprintf(stderr, "e2e: cannot send a key to window 0x%lx\n", w);
        return false;
    }
    return true;
}

// The focus is read again before each half: XTest is used while `w` has it, a sent event
// otherwise. If the focus changes during the delay, press and release take different routes.
bool send_key_like_xdotool(const XServer& x, Window w, KeySym sym) {
    if (!x.display) return false;
    KeyCode code;
    bool shift;
    if (!key_for(x, sym, &code, &shift) || shift) return false;
    for (int type : {KeyPress, KeyRelease}) {
        if (type == KeyRelease) usleep(12000);  // xdotool's own delay between the two
        Window focus = 0;
        if (!input_focus(x, &focus)) return false;
        if (focus == w) {
            if (!synced(x, key_event(x, code, type == KeyPress), "key")) return false;
            continue;
        }
        XKeyEvent key = {};
        key.type = type;
        key.display = x.display;
        key.window = w;
        key.root = DefaultRootWindow(x.display);
        key.subwindow = None;
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = code;
        XEvent event;
        event.xkey = key;
        QuietErrors quiet(x.display);
        const bool sent = XSendEvent(x.display, w, True, KeyPressMask, &event) != 0;
        XSync(x.display, False);
        if (quiet.failed() || !sent) {
            std::fprintf(stderr, "e2e: cannot send a key to window 0x%lx\n", w);
            return false;
        }
    }
    return true;
}

}  // namespace e2e
