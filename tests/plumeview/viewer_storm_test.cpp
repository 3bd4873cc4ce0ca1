// An input storm for plumeview's logic, without a window: thousands of
// events from a fixed seed through the four key handlers (every key byte
// pressed and released, every GLUT special key code and codes no GLUT
// reports, space toggling mouse look, F11 through counting window entries)
// and through a fake pointer that mouse look reads (anywhere from
// the anchor to the ends of the int range), interleaved with the cycle's
// window-free parts, steer_camera and advance_simulation.
//
// After every cycle the camera and the fields are finite, the pitch within
// its limit, every axis at rest or moving one way, and the flags, the burst
// charge and the window actions asked for (the keyboard's focus among them)
// agree with the keys pressed. The
// handlers and cycles allocate nothing, and after the storm Esc still ends
// the process with status 0.
//
// The storm is 3000 events by default. A longer run, or another seed, from
// the environment (storm.h):
//   VANDREL_STORM_EVENTS=100000 VANDREL_STORM_SEED=7 reliability_viewer_storm_test
#include <GL/freeglut.h>  // the codes GLUT reports
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "fakes.h"
#include "tests/support/malloc_control.h"
#include "tests/support/storm.h"

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// ---- Window entries that allocate nothing ----

struct WindowCounts {
    int hidden = 0;  // set_pointer_hidden(true)
    int arrow = 0;   // set_pointer_hidden(false)
    bool last_hidden = false;
    int game_mode_toggles = 0;  // game mode is on after an odd number
    int focus_requests = 0;
};
WindowCounts window_counts;

void count_pointer_shape(bool hidden) {
    ++(hidden ? window_counts.hidden : window_counts.arrow);
    window_counts.last_hidden = hidden;
}
bool count_game_mode_toggle() { return ++window_counts.game_mode_toggles % 2 == 1; }
void count_focus_request() { ++window_counts.focus_requests; }

// The viewer as start-up leaves it over the fakes, with the pointer on the
// anchor, the default random source, and counters for the window entries
// (the fakes' recorder allocates).
class ViewerReliability : public ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        window_counts = WindowCounts{};
        platform.set_pointer_hidden = count_pointer_shape;
        platform.toggle_game_mode = count_game_mode_toggle;
        platform.focus_first_window = count_focus_request;
        fake_pointer.x = MOUSE_ANCHOR;
        fake_pointer.y = MOUSE_ANCHOR;
        viewer.random_source = next_random;
    }
};

// ---- Mouse look far from the anchor ----

struct FarPointer {
    const char* name;
    int x, y;  // screen position of the pointer
};
void PrintTo(const FarPointer& p, std::ostream* os) { *os << p.name; }

class MouseLookFarAway : public ViewerReliability,
                         public ::testing::WithParamInterface<FarPointer> {};

// Left of and above the anchor, however far: the camera turns left and looks
// up (up to the pitch limit), never the other way.
TEST_P(MouseLookFarAway, LeftAndUpOfTheAnchorTurnLeftAndLookUp) {
    viewer.mouse_look_on = true;
    fake_pointer.x = GetParam().x;
    fake_pointer.y = GetParam().y;
    steer_camera();
    EXPECT_LT(camera.yaw, 0.0f);
    EXPECT_TRUE(std::isfinite(camera.yaw));
    EXPECT_GT(camera.pitch, 0.0f);
    EXPECT_LE(camera.pitch, PITCH_LIMIT);
    EXPECT_EQ(fake_pointer.x, MOUSE_ANCHOR) << "the pointer is put back";
    EXPECT_EQ(fake_pointer.y, MOUSE_ANCHOR);
}

INSTANTIATE_TEST_SUITE_P(Pointer, MouseLookFarAway,
                         ::testing::Values(FarPointer{"left_screen", -50, 3},
                                           FarPointer{"far", -100000, -100000},
                                           FarPointer{"int_min_plus_4", INT_MIN + 4, INT_MIN + 4},
                                           FarPointer{"int_min_plus_3", INT_MIN + 3, INT_MIN + 3},
                                           FarPointer{"int_min", INT_MIN, INT_MIN}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The storm ----

constexpr const char* KEY_DOWN = "key_down";
constexpr const char* KEY_UP = "key_up";
constexpr const char* SPECIAL_DOWN = "special_down";
constexpr const char* SPECIAL_UP = "special_up";
constexpr const char* POINTER = "pointer";
constexpr const char* CYCLE = "cycle";

// The special key codes GLUT reports: F1..F12, and from the arrows on to
// freeglut's last key (the page, home, end, insert, lock, modifier and super
// keys); and codes it never reports.
struct CodeRange {
    int first, last;
};
constexpr CodeRange REPORTED_SPECIALS[] = {{GLUT_KEY_F1, GLUT_KEY_F12},
                                           {GLUT_KEY_LEFT, GLUT_KEY_SUPER_R}};
constexpr int UNREPORTED_SPECIALS[] = {
    0, -1, GLUT_KEY_F12 + 1, GLUT_KEY_LEFT - 1, 255, 256, 0x10000, INT_MIN, INT_MAX};

// What the keys pressed so far must have left, kept beside the viewer.
struct Expected {
    bool show_velocity = false;
    bool plume_on = false;
    bool mouse_look_on = false;
    int burst_charge = 0;
    int game_mode_toggles = 0;
    int pointer_shapes = 0;
    int focus_requests = 0;  // mouse look switched on, game mode left
};

class ViewerStorm : public ViewerReliability {
protected:
    AssertionResult apply(const StormEvent& e) {
        log_.record(e);
        const int before = allocation_count;
        if (e.kind == KEY_DOWN) {
            key_down(static_cast<unsigned char>(e.a), e.b, e.c);
        } else if (e.kind == KEY_UP) {
            key_up(static_cast<unsigned char>(e.a), e.b, e.c);
        } else if (e.kind == SPECIAL_DOWN) {
            special_down(e.a, e.b, e.c);
        } else if (e.kind == SPECIAL_UP) {
            special_up(e.a, e.b, e.c);
        } else if (e.kind == POINTER) {
            fake_pointer.x = e.a;
            fake_pointer.y = e.b;
            fake_pointer.reachable = e.c != 0;
        } else {
            steer_camera();
            advance_simulation();
            ++cycles_;
        }
        allocations_ += allocation_count - before;
        follow(e);
        if (e.kind != CYCLE) return AssertionSuccess();
        AssertionResult r = sound();
        if (!r) r << "\n" << log_.where();
        return r;
    }

    // The bindings' effect on the flags, the charge and the window actions.
    void follow(const StormEvent& e) {
        if (e.kind == KEY_DOWN) {
            switch (e.a) {
                case 'v':
                case 'V': expected_.show_velocity = !expected_.show_velocity; break;
                case 't': expected_.plume_on = !expected_.plume_on; break;
                case 'e': ++expected_.burst_charge; break;
                case 'r': expected_.burst_charge = 0; break;
                default: break;
            }
        } else if (e.kind == KEY_UP && e.a == ' ') {
            expected_.mouse_look_on = !expected_.mouse_look_on;
            ++expected_.pointer_shapes;
            if (expected_.mouse_look_on) ++expected_.focus_requests;
        } else if (e.kind == SPECIAL_DOWN && e.a == KEY_F11) {
            if (++expected_.game_mode_toggles % 2 == 0) ++expected_.focus_requests;
        }
    }

    AssertionResult sound() const {
        const float values[] = {camera.pos_x, camera.pos_y, camera.pos_z, camera.yaw,
                                camera.pitch, camera.dir_x, camera.dir_y, camera.dir_z};
        for (float v : values)
            if (!std::isfinite(v)) return AssertionFailure() << "the camera holds " << v;
        if (std::fabs(camera.pitch) > PITCH_LIMIT)
            return AssertionFailure() << "pitch " << camera.pitch << " past the limit";
        const int axes[] = {camera.turn_state,    camera.pitch_state,  camera.move_state,
                            camera.strafe_state,  camera.climb_state,  camera.turn_pending,
                            camera.pitch_pending, camera.move_pending, camera.strafe_pending,
                            camera.climb_pending};
        for (int a : axes)
            if (a < -1 || a > 1) return AssertionFailure() << "an axis holds " << a;
        const float* fields[] = {viewer.fields.vel_x,     viewer.fields.vel_y,
                                 viewer.fields.vel_x_src, viewer.fields.vel_y_src,
                                 viewer.fields.density,   viewer.fields.density_src};
        for (const float* f : fields) {
            if (f == nullptr) return AssertionFailure() << "a field is gone";
            for (size_t k = 0; k < field_cells(viewer.N); ++k)
                if (!std::isfinite(f[k])) return AssertionFailure() << "a field holds " << f[k];
        }
        if (viewer.show_velocity != expected_.show_velocity ||
            viewer.plume_on != expected_.plume_on ||
            viewer.mouse_look_on != expected_.mouse_look_on ||
            viewer.burst_charge != expected_.burst_charge)
            return AssertionFailure() << "flags or charge differ from the keys pressed";
        if (window_counts.game_mode_toggles != expected_.game_mode_toggles)
            return AssertionFailure()
                   << window_counts.game_mode_toggles << " game mode toggles for "
                   << expected_.game_mode_toggles << " F11 presses";
        if (window_counts.focus_requests != expected_.focus_requests)
            return AssertionFailure()
                   << window_counts.focus_requests << " requests for the keyboard's focus, not "
                   << expected_.focus_requests;
        if (window_counts.hidden + window_counts.arrow != expected_.pointer_shapes ||
            (expected_.pointer_shapes > 0 && window_counts.last_hidden != viewer.mouse_look_on))
            return AssertionFailure() << "the pointer shape does not follow mouse look";
        if (viewer.mouse_look_on && fake_pointer.reachable &&
            (fake_pointer.x != MOUSE_ANCHOR || fake_pointer.y != MOUSE_ANCHOR))
            return AssertionFailure() << "mouse look left the pointer off the anchor";
        return AssertionSuccess();
    }

    // Every key byte but Esc, which ends the process; bound keys more often.
    int key() {
        static constexpr int BOUND[] = {'w', 'a', 's', 'd', 'W', 'A',  'S',  'D',  'e',
                                        'r', 't', 'v', 'c', ' ', 0x17, 0x01, 0x13, 0x04};
        int k = KEY_ESCAPE;
        while (k == KEY_ESCAPE)
            k = uniform(rng_, 0, 1) == 0 ? one_of(rng_, BOUND) : uniform(rng_, 0, 255);
        return k;
    }
    int special() {
        switch (uniform(rng_, 0, 9)) {
            case 0: return uniform(rng_, INT_MIN, INT_MAX);
            case 1:
            case 2: return one_of(rng_, UNREPORTED_SPECIALS);
            default: {
                const CodeRange range = one_of(rng_, REPORTED_SPECIALS);
                return uniform(rng_, range.first, range.last);
            }
        }
    }
    int screen() {
        switch (uniform(rng_, 0, 5)) {
            case 0: return MOUSE_ANCHOR;
            case 1: return MOUSE_ANCHOR + uniform(rng_, -8, 8);
            case 2: return uniform(rng_, 0, 4000);
            case 3: return uniform(rng_, -100000, -1);
            case 4: return extreme_int(rng_);
            default: return uniform(rng_, INT_MIN, INT_MAX);
        }
    }

    AssertionResult random_event() {
        switch (uniform(rng_, 0, 19)) {
            case 0: return apply({CYCLE});
            case 1:
            case 2:
            case 3:
            case 4:
            case 5: return apply({KEY_DOWN, key(), screen(), screen()});
            case 6:
            case 7:
            case 8:
            case 9: return apply({KEY_UP, key(), screen(), screen()});
            case 10:
            case 11:
            case 12: return apply({SPECIAL_DOWN, special(), screen(), screen()});
            case 13:
            case 14:
            case 15: return apply({SPECIAL_UP, special(), screen(), screen()});
            case 16: return apply({KEY_UP, ' ', 0, 0});
            default: return apply({POINTER, screen(), screen(), uniform(rng_, 0, 7) != 0});
        }
    }

    std::mt19937 rng_;
    StormLog log_;
    Expected expected_;
    int allocations_ = 0;
    long cycles_ = 0;
};

TEST_F(ViewerStorm, KeepsTheViewerSoundAndEscStillQuits) {
    begin_storm(&log_, "plumeview");
    rng_.seed(log_.seed);
    seed_random(log_.seed);
    const long events = storm_setting("VANDREL_STORM_EVENTS", STORM_DEFAULT_EVENTS);
    // Every key byte and every special code pressed and released once,
    // whatever the draws bring, then the random part.
    AssertionResult result = AssertionSuccess();
    for (int k = 0; k <= 255 && result; ++k)
        if (k != KEY_ESCAPE && (result = apply({KEY_DOWN, k, 0, 0})))
            result = apply({KEY_UP, k, 0, 0});
    for (const CodeRange& range : REPORTED_SPECIALS)
        for (int code = range.first; code <= range.last && result; ++code)
            if ((result = apply({SPECIAL_DOWN, code, 0, 0})))
                result = apply({SPECIAL_UP, code, 0, 0});
    for (int code : UNREPORTED_SPECIALS)
        if (result && (result = apply({SPECIAL_DOWN, code, 0, 0})))
            result = apply({SPECIAL_UP, code, 0, 0});
    if (result) result = apply({CYCLE});
    while (result && log_.events < events) result = random_event();
    end_storm();
    ASSERT_TRUE(result);
    EXPECT_EQ(allocations_, 0) << "allocations by the handlers and cycles of the storm";
    EXPECT_GT(cycles_, events / 40);

    EXPECT_EXIT(key_down(KEY_ESCAPE, 0, 0), testing::ExitedWithCode(0), "");
}

}  // namespace
