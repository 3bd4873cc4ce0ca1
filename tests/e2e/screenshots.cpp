// Takes the README's pictures: starts each program in its own Xvfb, drives
// it with real input and writes a PNG of its window. Each step of a scene
// waits on what the program shows (its picture, or its console's cycle
// lines), never on a set time, so a fast or a loaded machine gives the same
// scene; a step that does not come within generous bounds ends that picture
// with a line that says which.
//   vandrel_screenshots DIR [NAME...]
// writes DIR/<name>.png for each program named (default: all four). Run by
// scripts/screenshots. The pictures are of a live simulation, so a rerun
// gives pictures of the same scenes, not the same bytes.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::Image;
using e2e::Program;
using e2e::XServer;

void pause_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ------------------------------------------------------------------ PNG

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Appends one chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char* type,
               const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// An 8-bit RGB PNG of `img`, each row with the Sub filter (the difference
// to the pixel on the left), which suits the smooth pictures here.
bool write_png(const Image& img, const std::string& path) {
    const std::size_t row = static_cast<std::size_t>(img.width) * 3;
    std::vector<std::uint8_t> filtered;
    filtered.reserve((row + 1) * static_cast<std::size_t>(img.height));
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* line = img.rgb.data() + row * static_cast<std::size_t>(y);
        filtered.push_back(1);  // Sub
        for (std::size_t k = 0; k < row; ++k)
            filtered.push_back(static_cast<std::uint8_t>(line[k] - (k >= 3 ? line[k - 3] : 0)));
    }
    uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packed_size);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(img.width));
    put_u32(header, static_cast<std::uint32_t>(img.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filters, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

// ------------------------------------------------------------------ scenes

// Window pixel of the centre of cell (i, j) of an N x N grid in a 512 x 512
// window (rows count from the bottom, pixels from the top).
int cell_px(int N, int i) { return static_cast<int>((i - 0.5) * 512.0 / N); }
int cell_py(int N, int j) { return 512 - static_cast<int>((j - 0.5) * 512.0 / N); }

// Waits until the program has printed `lines` lines containing `needle`:
// that many simulation cycles have run.
bool wait_for_cycles(const Program& p, const char* needle, int lines) {
    return e2e::wait_for_stdout_match(
        p, [&](const std::string& out) { return e2e::count_occurrences(out, needle) >= lines; },
        120.0);
}

// Cycles run so far: lines containing `needle` printed.
int cycles_done(const Program& p, const char* needle) {
    return e2e::count_occurrences(e2e::program_stdout(p), needle);
}

// Convection from the start (the lattice tinted red where warm, blue where
// cool, velocity lines on), then one loop of a left-button drag through the
// middle, which stirs the warm and the cool fluid into each other. Each
// point of the loop is held for a few cycles, however fast they come, so
// every cycle's push is one point's movement and the loop takes as many
// cycles on any machine.
bool drive_heatflow(const XServer& x, Program& p, Window w) {
    if (!wait_for_cycles(p, "sumt2=", 1200)) return false;
    if (!e2e::move_pointer_in_window(x, w, 256 + 80, 256) || !e2e::press_button(x, 1)) return false;
    for (int k = 1; k <= 48; ++k) {
        const double a = k * 2 * 3.14159265 / 48;
        if (!e2e::move_pointer_in_window(x, w, 256 + static_cast<int>(80 * std::cos(a)),
                                         256 - static_cast<int>(80 * std::sin(a))) ||
            !wait_for_cycles(p, "sumt2=", cycles_done(p, "sumt2=") + 3))
            return false;
    }
    if (!e2e::release_button(x, 1)) return false;
    return wait_for_cycles(p, "sumt2=", cycles_done(p, "sumt2=") + 60);
}

bool is_line_red(e2e::Rgb c) { return c.r > 15 && c.g * 2 < c.r && c.b * 2 < c.r; }
bool is_block_yellow(e2e::Rgb c) { return c.r > 40 && c.g > 40 && c.b * 2 < c.g; }
bool is_dye(e2e::Rgb c) { return c.r > 100 && c.g > 100 && c.b > 100; }

int count_in(const Image& img, e2e::Rect r, bool (*match)(e2e::Rgb)) {
    return e2e::count_pixels(img, r, [&](e2e::Rgb c) { return match(c); });
}

// Lets a cycle of the 2D frame take in the input sent so far, before more
// comes: `v` shows the velocity lines and `v` hides them again. The frame
// drawn with the lines was drawn after the events before the key had been
// taken, and the cycle that follows it runs before any later event is read.
// Only while no dye is poured, so that the lines are all that is red.
bool let_a_cycle_see_it(const XServer& x, Window w) {
    const e2e::Rect all = {0, 0, 512, 512};
    return e2e::tap_key(x, XK_v) &&
           e2e::wait_for_image(
               x, w, [&](const Image& img) { return count_in(img, all, is_line_red) > 1000; },
               e2e::kE2eTimeout) &&
           e2e::tap_key(x, XK_v) &&
           e2e::wait_for_image(
               x, w, [&](const Image& img) { return count_in(img, all, is_line_red) == 0; },
               e2e::kE2eTimeout);
}

// Waits for a frame after the call: the part `r` of the window differs from
// what it showed at first. A small part is read quickly, so the wait ends
// within about a cycle.
bool next_picture(const XServer& x, Window w, e2e::Rect r) {
    Image before;
    return e2e::capture_window_part(x, w, r, &before) &&
           e2e::wait_until(
               [&] {
                   Image now;
                   return e2e::capture_window_part(x, w, r, &now) && now.rgb != before.rgb;
               },
               e2e::kE2eTimeout);
}

// The block dragged up and to the right from its start at (20, 20), then
// dye poured into the stream upstream of it; the picture is taken once the
// dye has flowed round the block and on past it.
bool drive_dragblock(const XServer& x, Program&, Window w) {
    const int N = 64;
    // Grab the block (columns and rows 20..29) at its middle and drag it
    // by (14, 7); it follows the pointer cycle by cycle.
    if (!e2e::move_pointer_in_window(x, w, cell_px(N, 25), cell_py(N, 25))) return false;
    if (!e2e::press_button(x, 1) || !let_a_cycle_see_it(x, w)) return false;
    for (int k = 1; k <= 14; ++k)
        if (!e2e::move_pointer_in_window(x, w, cell_px(N, 25 + k), cell_py(N, 25 + k / 2)))
            return false;
    // The block at columns 34..43 and rows 27..36, and gone from its start.
    const bool moved = e2e::wait_for_image(
        x, w,
        [&](const Image& img) {
            return is_block_yellow(e2e::pixel_at(img, cell_px(N, 38), cell_py(N, 31))) &&
                   is_block_yellow(e2e::pixel_at(img, cell_px(N, 42), cell_py(N, 28))) &&
                   !is_block_yellow(e2e::pixel_at(img, cell_px(N, 22), cell_py(N, 22)));
        },
        e2e::kE2eTimeout);
    if (!moved) {
        std::fprintf(stderr, "dragblock: the block did not come to columns 34..43, rows 27..36\n");
        return false;
    }
    // Until a cycle has seen the button up, the block follows the pointer.
    if (!e2e::release_button(x, 1) || !let_a_cycle_see_it(x, w)) return false;
    // Up and down rows 20..44 of column 8 with the right button held, a
    // frame or more at each cell.
    if (!e2e::move_pointer_in_window(x, w, cell_px(N, 8), cell_py(N, 20))) return false;
    if (!e2e::press_button(x, 3)) return false;
    const e2e::Rect pouring = {cell_px(N, 4), 0, cell_px(N, 12) - cell_px(N, 4), 512};
    for (int k = 0; k < 100; ++k) {
        const int j = 20 + (k % 50 < 25 ? k % 50 : 50 - k % 50);
        if (!e2e::move_pointer_in_window(x, w, cell_px(N, 8), cell_py(N, j)) ||
            !next_picture(x, w, pouring))
            return false;
    }
    if (!e2e::release_button(x, 3)) return false;
    // Dye past the block's right side, above and below it.
    const e2e::Rect beyond = {cell_px(N, 44), cell_py(N, 50), 512, cell_py(N, 13) - cell_py(N, 50)};
    Image last;
    if (!e2e::wait_for_image(
            x, w, [&](const Image& img) { return count_in(img, beyond, is_dye) >= 5000; },
            e2e::kE2eTimeout, &last)) {
        std::fprintf(stderr, "dragblock: the dye did not flow past the block (%d pixels)\n",
                     count_in(last, beyond, is_dye));
        return false;
    }
    return true;
}

// The wind past the obstacle, with the three dye streaks meeting it.
bool drive_windtunnel(const XServer&, Program& p, Window) {
    return wait_for_cycles(p, "sum_dens2=", 300);
}

// Centre of the lit part of a plumeview picture (the bright square), the
// help line along the bottom left out; false when nothing is lit.
bool lit_centre(const Image& img, double* cx, double* cy) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.height - 40; ++y)
        for (int x = 0; x < img.width; ++x) {
            const e2e::Rgb c = e2e::pixel_at(img, x, y);
            if (c.r + c.g + c.b < 120) continue;
            sx += x;
            sy += y;
            ++n;
        }
    if (n == 0) return false;
    *cx = sx / n / img.width;
    *cy = sy / n / img.height;
    return true;
}

// Two thin strips that cross what `look` shows lit: the row and the column
// through its lit centre. A camera move along either axis keeps the square
// on the other, and the plume changes it every frame.
struct Cross {
    e2e::Rect row;
    e2e::Rect column;
};

Cross cross_of(const Image& look) {
    double cx = 0.5, cy = 0.5;
    lit_centre(look, &cx, &cy);
    const int x = std::clamp(static_cast<int>(cx * look.width) - 2, 0, look.width - 4);
    const int y = std::clamp(static_cast<int>(cy * look.height) - 2, 0, look.height - 4);
    return {{0, y, look.width, 4}, {x, 0, 4, look.height}};
}

// Waits for a frame drawn after the call began: a strip of `cross` differs
// from what it showed at first. The strips cost far less to read than the
// window and are read every half millisecond, so the wait ends within
// about a frame.
bool next_frame(const XServer& x, Window w, const Cross& cross) {
    const auto read = [&](Image* row, Image* column) {
        return e2e::capture_window_part(x, w, cross.row, row) &&
               e2e::capture_window_part(x, w, cross.column, column);
    };
    Image row0, column0, row, column;
    if (!read(&row0, &column0)) return false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(e2e::kE2eTimeout);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!read(&row, &column)) return false;
        if (row.rgb != row0.rgb || column.rgb != column0.rgb) return true;
        pause_seconds(0.0005);
    }
    std::fprintf(stderr, "plumeview: the picture stood still for %.0f s\n", e2e::kE2eTimeout);
    return false;
}

// One tap of a movement key, then a look. Movement keys act while held, one
// step per frame, and a press and a release that reach the program between
// two frames move it by nothing. So the key is held until a new frame has
// been shown: the frame after it was begun with the press there and takes a
// step, and the release arrives while that one is drawn, so most taps move
// one or two steps. The look, in *look (whose last content gives the strips
// to watch), is a frame drawn after the release: where the camera stopped.
bool tap_and_look(const XServer& x, Window w, KeySym key, Image* look) {
    const Cross cross = cross_of(*look);
    if (!e2e::press_key(x, key)) return false;
    const bool held = next_frame(x, w, cross);
    const bool released = e2e::release_key(x, key);
    return held && released && next_frame(x, w, cross) && e2e::capture_window(x, w, look);
}

// A camera move of the scene: the key to tap, what of the picture it
// changes, and where that must come to.
struct CameraMove {
    KeySym key;
    const char* key_name;
    // The measure, in window widths or heights; false when nothing is lit.
    bool (*measure)(const Image& look, double* value);
    bool rising;       // the key makes the measure grow (else shrink)
    double goal;       // ... until it is above (below) this
    const char* what;  // the measure, for the failure line
};

bool lit_x(const Image& img, double* v) {
    double y = 0;
    return lit_centre(img, v, &y);
}

bool lit_y(const Image& img, double* v) {
    double x = 0;
    return lit_centre(img, &x, v);
}

// The rightmost lit column, the help line left out.
bool lit_right_edge(const Image& img, double* v) {
    for (int x = img.width - 1; x >= 0; --x)
        for (int y = 0; y < img.height - 40; ++y) {
            const e2e::Rgb c = e2e::pixel_at(img, x, y);
            if (c.r + c.g + c.b < 120) continue;
            *v = static_cast<double>(x) / img.width;
            return true;
        }
    return false;
}

// The topmost lit pixel of column x, the help line left out; -1 if none.
int top_lit(const Image& img, int x) {
    for (int y = 0; y < img.height - 40; ++y) {
        const e2e::Rgb c = e2e::pixel_at(img, x, y);
        if (c.r + c.g + c.b >= 120) return y;
    }
    return -1;
}

// How steeply the square's top edge falls to the right, in pixels down per
// pixel across, between a quarter and three quarters of the lit width: the
// higher the eye above the square, the steeper. False when nothing is lit
// or the top edge is not lit there.
bool top_edge_slope(const Image& img, double* v) {
    double right = 0;
    if (!lit_right_edge(img, &right)) return false;
    int left_x = 0;
    while (left_x < img.width && top_lit(img, left_x) < 0) ++left_x;
    const int right_x = static_cast<int>(right * img.width);
    const int a = left_x + (right_x - left_x) / 4;
    const int b = left_x + (right_x - left_x) * 3 / 4;
    const int ya = top_lit(img, a), yb = top_lit(img, b);
    if (b <= a || ya < 0 || yb < 0) return false;
    *v = static_cast<double>(yb - ya) / (b - a);
    return true;
}

// Far more taps than any move takes, so that only a camera that does not
// move, or a picture with nothing lit, runs out of them.
constexpr int kMaxTaps = 400;

// Taps the move's key, looking after each tap, until its goal holds.
bool move_camera(const XServer& x, Window w, const CameraMove& move, Image* look) {
    double value = 0;
    bool lit = false;
    for (int tap = 1; tap <= kMaxTaps; ++tap) {
        if (!tap_and_look(x, w, move.key, look)) {
            std::fprintf(stderr, "plumeview: no new frame at tap %d of %s\n", tap, move.key_name);
            return false;
        }
        lit = move.measure(*look, &value);
        if (lit && (move.rising ? value > move.goal : value < move.goal)) return true;
    }
    if (lit)
        std::fprintf(stderr,
                     "plumeview: %d taps of %s did not bring the %s %s %.2f (it is at %.2f)\n",
                     kMaxTaps, move.key_name, move.what, move.rising ? "above" : "below",
                     move.goal, value);
    else
        std::fprintf(stderr, "plumeview: after %d taps of %s nothing is lit\n", kMaxTaps,
                     move.key_name);
    return false;
}

// Seen face-on, the plume has risen to the top of the square and spread
// along it: the row an eighth of the way down is lit across most of the
// square (which is two thirds of the window wide).
bool plume_spread_along_top(const Image& img) {
    const int y = img.height / 8;
    const int lit = e2e::count_pixels(img, {0, y, img.width, 1}, [](e2e::Rgb c) {
        return c.r + c.g + c.b >= 120;
    });
    return lit >= img.width * 6 / 10;
}

// The plume (t) risen and spread along the top of the square, then the eye
// moved to the right until the square is out of view, turned back onto it,
// moved up and pitched down: it sees the square at about 45 degrees from
// the right and 30 from above.
bool drive_plumeview(const XServer& x, Program&, Window w) {
    if (!e2e::tap_key(x, XK_t)) return false;
    Image look;
    if (!e2e::wait_for_image(x, w, plume_spread_along_top, e2e::kE2eTimeout, &look)) {
        std::fprintf(stderr, "plumeview: the plume did not spread along the top\n");
        return false;
    }
    const CameraMove moves[] = {
        {XK_d, "d", lit_right_edge, false, 0.2, "lit right edge"},
        {XK_Left, "Left", lit_x, true, 0.55, "lit centre's x"},
        {XK_Page_Up, "Page Up", top_edge_slope, true, 0.2, "top edge's slope"},
        {XK_Down, "Down", lit_y, false, 0.45, "lit centre's y"},
    };
    for (const CameraMove& move : moves)
        if (!move_camera(x, w, move, &look)) return false;
    return true;
}

struct Scene {
    const char* name;
    const char* binary;
    bool (*drive)(const XServer& x, Program& p, Window w);
    const char* title = "Vandrel";  // the 2D programs' window
};

const Scene SCENES[] = {
    {"heatflow", HEATFLOW_BIN, drive_heatflow},
    {"dragblock", DRAGBLOCK_BIN, drive_dragblock},
    {"windtunnel", WINDTUNNEL_BIN, drive_windtunnel},
    {"plumeview", PLUMEVIEW_BIN, drive_plumeview, "Kestrow"},
};

bool take(const Scene& scene, const std::string& dir) {
    XServer x;
    if (!e2e::start_xserver(x)) return false;
    Program p;
    Window w = 0;
    if (!e2e::launch_program(p, x, scene.binary) ||
        !e2e::find_window(x, scene.title, e2e::kE2eTimeout, &w) || !e2e::focus_window(x, w)) {
        std::fprintf(stderr, "%s: no window\n%s", scene.name, e2e::program_stderr(p).c_str());
        return false;
    }
    if (!scene.drive(x, p, w)) {
        std::fprintf(stderr, "%s: the scene did not come\n%s", scene.name,
                     e2e::program_stderr(p).c_str());
        return false;
    }
    Image img;
    const std::string path = dir + "/" + scene.name + ".png";
    if (!e2e::capture_window(x, w, &img) || !write_png(img, path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", scene.name, path.c_str());
        return false;
    }
    std::printf("%s (%dx%d)\n", path.c_str(), img.width, img.height);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: vandrel_screenshots DIR [heatflow|dragblock|windtunnel|plumeview...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    int failed = 0;
    for (const Scene& scene : SCENES) {
        bool wanted = argc == 2;
        for (int k = 2; k < argc; ++k) wanted = wanted || std::strcmp(argv[k], scene.name) == 0;
        if (wanted && !take(scene, dir)) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
