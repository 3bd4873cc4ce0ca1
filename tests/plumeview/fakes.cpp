/*
 * Fills the viewer's platform table and random source with functions that log calls or simulate a
 * device in plain globals, which tests set and read directly. The globals outlive a test, so
 * install_fakes resets them before putting the functions in place. The fixture resets the viewer,
 * camera and mouse look first, then installs the fakes and allocates the fields.
 */
#include "fakes.h"

ViewRecord view_record;
std::vector<char> window_record;
bool fake_game_mode = false;
FakePointer fake_pointer;
std::vector<int> fake_draws;
std::size_t fake_draw_count = 0;

static void record_identity() { ++view_record.identity_loads; }

static void record_look_at(double ex, double ey, double ez, double cx, double cy, double cz,
                           double ux, double uy, double uz) {
    ++view_record.look_ats;
    view_record.last = {{ex, ey, ez}, {cx, cy, cz}, {ux, uy, uz}};
}

static void record_pointer_shape(bool hidden) { window_record.push_back(hidden ? 'H' : 'A'); }

static bool record_game_mode_toggle() {
    window_record.push_back('G');
    fake_game_mode = !fake_game_mode;
    return fake_game_mode;
}

static void record_focus() { window_record.push_back('F'); }

static bool fake_read(int* x, int* y) {
    if (!fake_pointer.reachable) return false;
    *x = fake_pointer.x;
    *y = fake_pointer.y;
    return true;
}

static bool fake_move(int x, int y) {
    // An unreachable pointer keeps its place and its count, so moves counts successful moves only.
    if (!fake_pointer.reachable) return false;
    fake_pointer.x = x;
    fake_pointer.y = y;
    ++fake_pointer.moves;
    return true;
}

static int fake_random() {
    if (fake_draws.empty()) return 0;
    // With draws {7, 3} the index runs 0, 1, 1 and the values 7, 3, 3, while the count goes on to
    // 3 and past the list's size.
    const std::size_t k =
        fake_draw_count < fake_draws.size() ? fake_draw_count : fake_draws.size() - 1;
    ++fake_draw_count;
    return fake_draws[k];
}

void install_fakes() {
    view_record = {};
    window_record.clear();
    fake_game_mode = false;
    fake_pointer = {};
    fake_draws.clear();
    fake_draw_count = 0;
    platform = {record_identity,
                record_look_at,
                record_pointer_shape,
                record_game_mode_toggle,
                record_focus,
                fake_read,
                fake_move};
    viewer.random_source = fake_random;
}

void remove_fakes() {
    platform = NULL_PLATFORM;
    viewer.random_source = next_random;
}

void ViewerFixture::SetUp() {
    viewer = ViewerState{};
    set_view_settings();
    camera = Camera{};
    place_camera_at_start();
    // Built over the null platform, so the fake pointer starts unmoved.
    mouse_look = MouseLook{};
    install_fakes();
    ASSERT_TRUE(allocate_view_fields());
    clear_view_fields();
}

void ViewerFixture::TearDown() {
    // GoogleTest runs TearDown even when the assertion in SetUp failed, so this also follows a
    // failed allocation.
    release_view_fields();
    remove_fakes();
}
