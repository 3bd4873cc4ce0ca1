#include "fakes.h"

ViewRecord view_record;
FakePointer fake_pointer;
std::vector<int> fake_draws;
std::size_t fake_draw_count = 0;

static void record_identity() { view_record.identity_loads++; }

static void record_look_at(double ex, double ey, double ez, double cx, double cy, double cz,
                           double ux, double uy, double uz) {
    view_record.look_ats++;
    view_record.last = {{ex, ey, ez}, {cx, cy, cz}, {ux, uy, uz}};
}

static bool fake_read(int* x, int* y) {
    if (!fake_pointer.reachable) return false;
    *x = fake_pointer.x;
    *y = fake_pointer.y;
    return true;
}

static bool fake_move(int x, int y) {
    if (!fake_pointer.reachable) return false;
    fake_pointer.x = x;
    fake_pointer.y = y;
    fake_pointer.moves++;
    return true;
}

static int fake_random() {
    if (fake_draws.empty()) return 0;
    const std::size_t k = fake_draw_count < fake_draws.size() ? fake_draw_count : fake_draws.size() - 1;
    fake_draw_count++;
    return fake_draws[k];
}

static const ViewOps real_view_ops = view_ops;
static const PointerOps real_pointer_ops = pointer_ops;

void install_fakes() {
    view_record = {};
    fake_pointer = {};
    fake_draws.clear();
    fake_draw_count = 0;
    view_ops = {record_identity, record_look_at};
    pointer_ops = {fake_read, fake_move};
    random_source = fake_random;
}

void restore_real_routines() {
    view_ops = real_view_ops;
    pointer_ops = real_pointer_ops;
    random_source = next_random;
}

void ViewerFixture::SetUp() {
    install_fakes();
    set_view_settings();
    camera = Camera{};
    camera.pos_x = 0.5f;
    camera.pos_y = 0.5f;
    camera.pos_z = 1.4f;
    show_velocity = 0;
    mouse_look_on = 0;
    plume_on = false;
    burst_charge = 0;
    ASSERT_TRUE(allocate_view_fields());
    clear_view_fields();
}

void ViewerFixture::TearDown() {
    release_view_fields();
    restore_real_routines();
}
