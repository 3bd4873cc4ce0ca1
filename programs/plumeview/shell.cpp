// Start-up, callbacks, game mode and drawing: everything of the viewer that
// talks to GLUT and GL.
#include "programs/plumeview/shell.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/draw.h"
#include "app/glut_start.h"
#include "programs/plumeview/camera.h"
#include "programs/plumeview/glut_options.h"
#include "programs/plumeview/keys.h"
#include "programs/plumeview/platform.h"
#include "programs/plumeview/plumeview.h"
#include "programs/plumeview/pointer.h"

// The bindings compare GLUT's special key codes with the viewer's own.
static_assert(KEY_F11 == GLUT_KEY_F11);
static_assert(KEY_LEFT == GLUT_KEY_LEFT);
static_assert(KEY_UP == GLUT_KEY_UP);
static_assert(KEY_RIGHT == GLUT_KEY_RIGHT);
static_assert(KEY_DOWN == GLUT_KEY_DOWN);
static_assert(KEY_PAGE_UP == GLUT_KEY_PAGE_UP);
static_assert(KEY_PAGE_DOWN == GLUT_KEY_PAGE_DOWN);

static void gl_load_identity() { glLoadIdentity(); }

// The real platform: the GL view, the GLUT window and the X11 pointer.
static constexpr Platform REAL_PLATFORM = {gl_load_identity, gluLookAt,          set_pointer_hidden,
                                           toggle_game_mode, focus_first_window, read_x11_pointer,
                                           move_x11_pointer};

// The X windows of the first window and of the full-screen one, which the
// X error handler and the checks for a lost window name.
static unsigned long main_x_window = 0;
static unsigned long game_x_window = 0;

// The end of a program whose window is gone, as an X error outside game
// mode ends it (see pointer.h): one line, status 1.
[[noreturn]] static void end_with_line(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(nullptr);
    _exit(1);
}

// Additive blending: what is drawn adds light to the black background.
static void set_blending() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
}

static void pointer_entry(int state);

[[noreturn]] void run_viewer(int argc, char** argv) {
    // A descriptor 0, 1 or 2 closed at start would be taken by the X
    // connection, and a message meant for standard error would go to the
    // server.
    fill_closed_standard_descriptors();
    start_threads(argc > 0 ? argv[0] : nullptr, FLUID_MAX_THREADS, fluid_set_threads);
    // Before anything uses it: until now the null platform was in place,
    // which does nothing.
    platform = REAL_PLATFORM;
    // Mouse look reads and pins the pointer of the screen the window is on:
    // the display glutInit will open. A command line it refuses opens
    // nothing: glutInit ends the program then.
    const GlutDisplay display = glut_display(argc, argv);
    if (display.accepted) open_pointer_display(display.name);
    catch_x_errors();
    mouse_look.recentre();
    set_view_settings();
    if (!allocate_view_fields()) std::exit(1);
    clear_view_fields();
    seed_random(static_cast<unsigned long long>(std::time(nullptr)));

    // A window manager that is gone does not stop GLUT (app/glut_start.h).
    begin_glut_start(argc > 0 ? argv[0] : nullptr);
    glutInitErrorFunc(glut_start_error);
    glutInit(&argc, argv);
    glutInitErrorFunc(nullptr);
    end_glut_start();
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(100, 100);
    glutInitWindowSize(800, 600);
    viewer.main_window = glutCreateWindow("Kestrow");
    main_x_window = glXGetCurrentDrawable();
    watch_x_window(main_x_window);
    viewer.draw_limit = query_draw_limit();
    set_blending();

    place_camera_at_start();

    register_callbacks();
    // The first window's only: the pointer cannot leave the full-screen one,
    // and there the entry callback would upset GLUT's sizing of it.
    glutEntryFunc(pointer_entry);
    glutMainLoop();
    std::exit(0);
}

// GLUT runs the idle callback in whichever window an event made current
// last. Entering game mode from a key handler can make GLUT resize the first
// window to the screen as well, and that window's reshape then leaves it
// current: the cycle would draw into the hidden first window and the
// full-screen picture would freeze. So each idle cycle first makes the
// window on show current.
static bool in_game_mode() { return glutGameModeGet(GLUT_GAME_MODE_ACTIVE) != 0; }

static int window_on_show() { return in_game_mode() ? viewer.game_window : viewer.main_window; }

// A SIGINT, SIGTERM, SIGHUP or SIGQUIT caught in game mode, 0 if none. The
// handler only notes it: the next cycle leaves game mode, which puts the
// screen's video mode back, and then ends the process by the signal itself.
static volatile std::sig_atomic_t caught_signal = 0;
// Set while GLUT switches into game mode or out of it, calls after which
// no cycle may come: entering waits, for good if need be, until it has
// grabbed the pointer. A signal caught meanwhile ends the process from the
// handler (end_while_switching).
static volatile std::sig_atomic_t switching = 0;

[[noreturn]] static void end_by_caught_signal();

// The full-screen window destroyed from outside, seen by a held X error
// (a swap into it) or by the window's absence: the screen's video mode is
// put back before the program ends.
[[noreturn]] static void end_by_lost_game_window(const char* line);

static bool switch_step();
static bool main_shown = true;
static bool game_shown = false;
static void follow_window_status();

static void idle_cycle() {
    if (caught_signal != 0) end_by_caught_signal();
    if (const char* error = held_x_error()) end_by_lost_game_window(error);
    // A switch of game mode takes this cycle: the events it brings (the
    // windows' new sizes, keys pressed meanwhile) are handled before the next.
    if (switch_step() || (!main_shown && !game_shown)) {
        follow_window_status();
        return;
    }
    const int shown = window_on_show();
    if (shown != 0 && glutGetWindow() != shown) glutSetWindow(shown);
    display_cycle();
}

// Whether each window is shown, as GLUT's window status last reported it.
// The first window is shown from its creation; the full-screen one while
// game mode is on. The first window is hidden behind the full-screen one,
// so the cycle stops only while neither is shown, and no switch of game
// mode is waiting.
static bool idle_running = false;
static bool switch_waiting();

// A window destroyed from outside is reported hidden first, and may be
// reported so before any request on it fails; then no cycle would run to
// find it gone. So each report checks the window on show; in game mode the
// first window may be reported hidden too, which stops the cycles.
static void end_if_window_lost() {
    if (in_game_mode()) {
        if (const char* error = held_x_error()) end_by_lost_game_window(error);
        if (!x_window_exists(game_x_window)) end_by_lost_game_window("the window was destroyed");
    } else if (!x_window_exists(main_x_window)) {
        end_with_line("the window was destroyed");
    }
}

// While no cycle runs, a window destroyed then reports nothing more to
// GLUT: a timer checks for it meanwhile, every quarter of a second.
static constexpr unsigned int IDLE_WATCH_MS = 250;
static bool watching_idle = false;

static void watch_while_idle(int /*value*/) {
    if (idle_running) {
        watching_idle = false;
        return;
    }
    end_if_window_lost();
    glutTimerFunc(IDLE_WATCH_MS, watch_while_idle, 0);
}

// The idle cycle while a window is shown, none otherwise: nothing to draw
// and GLUT waits for events. Stopped, the camera stops as well: the key
// releases of the while would go elsewhere.
static void follow_window_status() {
    const bool run = main_shown || game_shown || switch_waiting();
    if (run == idle_running) return;
    idle_running = run;
    glutIdleFunc(run ? idle_cycle : nullptr);
    if (run) return;
    camera.stop_all();
    if (!watching_idle) {
        watching_idle = true;
        glutTimerFunc(IDLE_WATCH_MS, watch_while_idle, 0);
    }
}

// Entering game mode, GLUT also asks for its full-screen window to be made
// full screen, a request it carries out later, after the events that come
// meanwhile, and on whichever window is current then. Made on the first
// window it would resize that window to the screen (under a window manager
// it would stay full screen after game mode); on the full-screen window it
// gives it the screen's size instead of the mode's, which reshape puts
// back. So in game mode every callback of the first window leaves the
// full-screen window current.
static void keep_game_window_current() {
    if (in_game_mode() && viewer.game_window != 0 && glutGetWindow() != viewer.game_window)
        glutSetWindow(viewer.game_window);
}

static void window_status(int state) {
    end_if_window_lost();
    const bool shown = state != GLUT_HIDDEN;
    const int window = glutGetWindow();
    if (window == viewer.main_window) {
        // Unmapped, the window lost the keyboard's focus to its parent: with
        // no window manager the root, which hands the keys to the window
        // under the pointer, and mouse look pins that outside the window.
        // So shown again in mouse look, it takes the focus back (a window
        // manager's frame may not be shown yet: then the manager focuses it).
        if (shown && !main_shown && viewer.mouse_look_on) platform.focus_first_window();
        main_shown = shown;
    } else if (window == viewer.game_window && in_game_mode()) {
        game_shown = shown;
    }
    follow_window_status();
    keep_game_window_current();
}

// The pointer leaving the window on show outside mouse look: a key released
// now goes to another window, and its axis would go on turning. In mouse
// look the pointer is pinned outside the window on purpose.
static void pointer_entry(int state) {
    if (state == GLUT_LEFT && !viewer.mouse_look_on && !in_game_mode()) camera.stop_all();
    keep_game_window_current();
}

void register_callbacks() {
    glutDisplayFunc(display_cycle);
    idle_running = false;
    follow_window_status();
    glutWindowStatusFunc(window_status);
    glutReshapeFunc(reshape);
    glutIgnoreKeyRepeat(1);
    glutKeyboardFunc(key_down);
    glutKeyboardUpFunc(key_up);
    glutSpecialFunc(special_down);
    glutSpecialUpFunc(special_up);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
}

// Whether the current window is the full-screen one, and its flag of being
// too large to draw.
static bool is_game_window() {
    return viewer.game_window != 0 && glutGetWindow() == viewer.game_window;
}

bool* current_too_large() {
    return is_game_window() ? &viewer.game_too_large : &viewer.main_too_large;
}

// The first window's size as GLUT last reported it outside game mode,
// which entering keeps for leaving to give back. Not GLUT's own record of
// the size, read then: right after a leave that record may still be the
// screen's size GLUT gave the window in game mode, the window's new size
// not yet reported.
static int windowed_width = 0, windowed_height = 0;

static void note_first_window_size(int w, int h) {
    if (in_game_mode() || is_game_window()) return;
    windowed_width = w;
    windowed_height = h;
}

// A window too large for the GL gets no frames (a frame shown is what
// crashes the software GL), so the X server keeps it black meanwhile.
void reshape(int w, int h) {
    note_first_window_size(w, h);
    if (note_window_size(viewer.draw_limit, w, h, current_too_large()))
        set_x_window_black(glXGetCurrentDisplay(), is_game_window() ? game_x_window : main_x_window,
                           *current_too_large());
    set_projection(w, h);
    // The full-screen window at another size than the mode's (see
    // keep_game_window_current) is put back at the mode's size at (0, 0).
    if (is_game_window() && in_game_mode()) {
        const int mode_w = glutGameModeGet(GLUT_GAME_MODE_WIDTH);
        const int mode_h = glutGameModeGet(GLUT_GAME_MODE_HEIGHT);
        if (w != mode_w || h != mode_h)
            place_x_window(glXGetCurrentDisplay(), game_x_window, 0, 0, mode_w, mode_h);
    }
    keep_game_window_current();
}

void set_pointer_hidden(bool hidden) {
    glutSetCursor(hidden ? GLUT_CURSOR_NONE : GLUT_CURSOR_LEFT_ARROW);
}

// The full-screen window has a context of its own: besides the callbacks it
// gets the blending, without which the density would show as a solid white
// square. Leaving makes the first window current again, so that the idle
// cycle draws there, and loads the camera's view into its model-view: the
// camera steps taken in game mode went to the other context, and the first
// window would otherwise draw from the old place until the next step.
//
// Entering also remembers where the first window was, since GLUT resizes it
// to the screen; leaving gives it that place and size back.
static int saved_x = 0, saved_y = 0, saved_width = 0, saved_height = 0;

// The signals that end the process in game mode, and what they did before
// game mode began, which leaving puts back (one ignored stays ignored).
static constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
static struct sigaction saved_actions[ENDING_SIGNAL_COUNT];

// The screen's own video mode back over the X11 layer's connection, then
// the end by the signal's default action (its status, a core for SIGQUIT).
// From the handler, while GLUT is inside a call that may never return: the
// layer's connection is not GLUT's, which that call owns, and the main
// thread is not inside a call of the layer then, so the requests go out on
// a connection nobody else is using; the restore allocates nothing, and
// the process ends right after, so no state left behind matters.
[[noreturn]] static void end_while_switching(int signal) {
    restore_video_mode();
    give_focus_back(main_x_window, game_x_window);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    std::raise(signal);
    // In the handler the signal is blocked until it returns: let it in.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    sigprocmask(SIG_UNBLOCK, &own, nullptr);
    _exit(128 + signal);  // not reached unless the signal is blocked
}

static void note_signal(int signal) {
    if (switching != 0) end_while_switching(signal);
    caught_signal = signal;
}

static void catch_ending_signals() {
    struct sigaction note = {};
    note.sa_handler = note_signal;
    // One at a time: a second signal waits until the first has been dealt
    // with, by which time the process has ended.
    sigemptyset(&note.sa_mask);
    for (int sig : ENDING_SIGNALS) sigaddset(&note.sa_mask, sig);
    for (int k = 0; k < ENDING_SIGNAL_COUNT; ++k) {
        sigaction(ENDING_SIGNALS[k], nullptr, &saved_actions[k]);
        if (saved_actions[k].sa_handler != SIG_IGN) sigaction(ENDING_SIGNALS[k], &note, nullptr);
    }
}

static void restore_ending_signals() {
    for (int k = 0; k < ENDING_SIGNAL_COUNT; ++k)
        sigaction(ENDING_SIGNALS[k], &saved_actions[k], nullptr);
}

static void leave_game_mode() {
    switching = 1;
    glutLeaveGameMode();
    switching = 0;
    game_shown = false;
    restore_ending_signals();
    if (viewer.main_window != 0) {
        glutSetWindow(viewer.main_window);
        glutPositionWindow(saved_x, saved_y);
        glutReshapeWindow(saved_width, saved_height);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera.apply_view();
    follow_window_status();
}

// Asking GLUT where the first window is makes a round trip to the X server,
// so every request made before, the switch back of the video mode among
// them, has been carried out when it returns.
static void wait_for_server() {
    if (viewer.main_window == 0) return;
    glutSetWindow(viewer.main_window);
    static_cast<void>(glutGet(GLUT_WINDOW_X));
}

// The screen's own video mode back, then the end a signal would have made
// outside game mode: its default action, so the status shows the signal.
[[noreturn]] static void end_by_caught_signal() {
    const int signal = caught_signal;
    give_focus_back(main_x_window, game_x_window);
    leave_game_mode();
    wait_for_server();
    release_view_fields();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::exit(128 + signal);  // not reached unless the signal is blocked
}

[[noreturn]] static void end_by_lost_game_window(const char* line) {
    give_focus_back(main_x_window, game_x_window);
    leave_game_mode();
    wait_for_server();
    end_with_line(line);
}

// F11 only asks for game mode on or off; the idle cycle makes the switches
// (switch_step), one step a cycle, so that each comes after GLUT has
// handled every event before it: a press during a switch is taken after
// it, and a window's new place and size have reached the server before the
// next switch reads or changes them. Leaving takes two steps: first the
// keyboard goes back to the first window, then, once the keys pressed
// until then have reached GLUT, the full-screen window goes; begun, a
// leave is finished, and an F11 meanwhile enters again after it.
static bool game_mode_asked = false;
static bool keyboard_handed_back = false;

static bool game_settling = false;  // see game_window_settled
static bool switch_waiting() {
    return game_settling || keyboard_handed_back || game_mode_asked != in_game_mode();
}

// A switch waits while F11 is still down, for up to a second from the
// press: the full-screen window takes the keyboard's focus, and a client
// that sends a key's press and its release each its own way, chosen by
// where the focus is at the time (xdotool's `key --window W` sends through
// XTest to the window with the focus and as a synthetic event otherwise),
// would send the release as a synthetic event, which leaves the key down
// on the server. GLUT, which asks the server whether a key is down to tell
// a repeat, would then take every later F11 of that window for a repeat.
// A person sees the switch on letting go of the key.
static constexpr long long KEY_HOLD_WAIT_NS = 1000000000LL;
static timespec asked_at = {};

// Nanoseconds on the monotonic clock since `then`; note_now sets it.
static long long nanoseconds_since(const timespec& then) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - then.tv_sec) * 1000000000LL + (now.tv_nsec - then.tv_nsec);
}
static void note_now(timespec* at) { clock_gettime(CLOCK_MONOTONIC, at); }

static bool waiting_for_key_release() {
    return nanoseconds_since(asked_at) < KEY_HOLD_WAIT_NS && game_mode_key_held();
}

bool toggle_game_mode() {
    game_mode_asked = !game_mode_asked;
    note_now(&asked_at);
    follow_window_status();
    return game_mode_asked;
}

static void finish_leaving() {
    keyboard_handed_back = false;
    // The errors stay held until the server has left game mode: one that
    // comes meanwhile ends the program as any other would, but for the
    // screen's video mode refused back (the screen was changed meanwhile):
    // game mode is left without it, and the program goes on.
    leave_game_mode();
    wait_for_server();
    forget_video_mode();
    const char* error = held_x_error();
    const bool mode_refused = held_x_errors_refused_video_mode_only();
    hold_x_errors(false);
    watch_x_window(main_x_window);
    game_x_window = 0;
    if (mode_refused) {
        std::fprintf(stderr, "%s\n", MODE_REFUSED_LINE);
        std::fflush(stderr);
    } else if (error != nullptr) {
        end_with_line(error);
    }
    focus_first_window();
}

// Entering where it cannot be done: the program ends where the mode is not
// possible at all, and stays in its window with a line where GLUT would
// wait for good.
static void enter_game_mode() {
    glutGameModeString(GAME_MODE);
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) == 0) std::exit(1);
    // GLUT's entering would wait for the pointer for as long as another
    // client holds it.
    if (!pointer_and_keyboard_free()) {
        game_mode_asked = false;
        std::fprintf(stderr, "%s\n", INPUT_HELD_LINE);
        std::fflush(stderr);
        focus_first_window();
        return;
    }
    if (viewer.main_window != 0) glutSetWindow(viewer.main_window);
    saved_x = glutGet(GLUT_WINDOW_X);
    saved_y = glutGet(GLUT_WINDOW_Y);
    saved_width = windowed_width > 0 ? windowed_width : glutGet(GLUT_WINDOW_WIDTH);
    saved_height = windowed_height > 0 ? windowed_height : glutGet(GLUT_WINDOW_HEIGHT);
    // What a signal or a lost connection gives back where GLUT cannot.
    remember_video_mode();
    catch_ending_signals();
    game_shown = true;
    // The full-screen window may be destroyed from outside: then the first
    // failed request on it must not end the program before game mode is
    // left.
    hold_x_errors(true);
    // A signal caught since the handlers came is seen here, one caught from
    // now on by the handler.
    switching = 1;
    if (caught_signal != 0) end_while_switching(caught_signal);
    viewer.game_window = glutEnterGameMode();
    switching = 0;
    game_x_window = glXGetCurrentDrawable();
    watch_x_window(game_x_window);
    keep_focus_reverting(glXGetCurrentDisplay(), game_x_window);
    set_pointer_hidden(viewer.mouse_look_on);
    mouse_look.recentre();
    register_callbacks();
    set_blending();
}

// Entered, the full-screen window is not settled yet: GLUT carries out its
// own full-screen request for it a few events later, at the screen's size
// (not the mode's), which reshape puts back. Until GLUT reports the window
// full screen at the mode's size, the cycle draws nothing, so no frame is
// shown at a size the screen cannot show; at most GAME_SETTLE_WAIT_NS, for
// a GLUT that makes no such request.
static constexpr long long GAME_SETTLE_WAIT_NS = 500000000LL;
static timespec entered_at = {};

static bool game_window_settled() {
    if (nanoseconds_since(entered_at) >= GAME_SETTLE_WAIT_NS) return true;
    if (!in_game_mode() || viewer.game_window == 0) return true;
    if (glutGetWindow() != viewer.game_window) glutSetWindow(viewer.game_window);
    return glutGet(GLUT_FULL_SCREEN) != 0 &&
           glutGet(GLUT_WINDOW_WIDTH) == glutGameModeGet(GLUT_GAME_MODE_WIDTH) &&
           glutGet(GLUT_WINDOW_HEIGHT) == glutGameModeGet(GLUT_GAME_MODE_HEIGHT);
}

static bool switch_step() {
    if (game_settling) {
        game_settling = !game_window_settled();
        if (game_settling) return true;
    }
    if (keyboard_handed_back) {
        finish_leaving();
    } else if (game_mode_asked == in_game_mode() || waiting_for_key_release()) {
        return false;
    } else if (in_game_mode()) {
        hand_keyboard_back(glXGetCurrentDisplay(), main_x_window);
        keyboard_handed_back = true;
    } else {
        enter_game_mode();
        game_settling = in_game_mode();
        note_now(&entered_at);
    }
    return true;
}

// In game mode the full-screen window has the keyboard, which GLUT gave it
// on entering; its going hands it back here (see toggle_game_mode_key).
void focus_first_window() {
    if (!in_game_mode()) focus_x_window(main_x_window);
}

void show_view_frame() { glutSwapBuffers(); }

void draw_bitmap_text(const char* text) {
    for (const char* c = text; *c != '\0'; ++c)
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(*c));
}
