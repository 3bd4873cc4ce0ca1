// Takes the README's pictures: starts each program in its own Xvfb, drives
// it with real input for a few seconds and writes a PNG of its window.
//   vandrel_screenshots DIR [NAME...]
// writes DIR/<name>.png for each program named (default: all four). Run by
// scripts/screenshots. The pictures are of a live simulation, so a rerun
// gives pictures of the same scenes, not the same bytes.
#include <zlib.h>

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

// Convection from the start (the lattice tinted red where warm, blue where
// cool, velocity lines on), then one loop of a left-button drag through the
// middle, which stirs the warm and the cool fluid into each other.
bool drive_heatflow(const XServer& x, Program& p, Window w) {
    if (!wait_for_cycles(p, "sumt2=", 1200)) return false;
    if (!e2e::move_pointer_in_window(x, w, 256 + 80, 256) || !e2e::press_button(x, 1)) return false;
    for (int k = 1; k <= 48; ++k) {
        const double a = k * 2 * 3.14159265 / 48;
        if (!e2e::move_pointer_in_window(x, w, 256 + static_cast<int>(80 * std::cos(a)),
                                         256 - static_cast<int>(80 * std::sin(a))))
            return false;
        pause_seconds(0.02);
    }
    if (!e2e::release_button(x, 1)) return false;
    const int done = e2e::count_occurrences(e2e::program_stdout(p), "sumt2=");
    return wait_for_cycles(p, "sumt2=", done + 60);
}

// The block dragged up and to the right from its start at (20, 20), then
// dye poured into the stream upstream of it; the picture is taken while the
// dye still flows round the block (the stream crosses the grid in about a
// second).
bool drive_dragblock(const XServer& x, Program&, Window w) {
    const int N = 64;
    // Grab the block (columns and rows 20..29) at its middle and drag it.
    if (!e2e::move_pointer_in_window(x, w, cell_px(N, 25), cell_py(N, 25))) return false;
    if (!e2e::press_button(x, 1)) return false;
    pause_seconds(0.2);
    for (int k = 1; k <= 14; ++k) {
        if (!e2e::move_pointer_in_window(x, w, cell_px(N, 25 + k), cell_py(N, 25 + k / 2)))
            return false;
        pause_seconds(0.12);
    }
    if (!e2e::release_button(x, 1)) return false;
    // Let a cycle see the button up before the pointer leaves the block:
    // until then the block follows the pointer.
    pause_seconds(0.3);
    // Up and down rows 20..44 of column 8 with the right button held.
    if (!e2e::move_pointer_in_window(x, w, cell_px(N, 8), cell_py(N, 20))) return false;
    if (!e2e::press_button(x, 3)) return false;
    for (int k = 0; k < 100; ++k) {
        const int j = 20 + (k % 50 < 25 ? k % 50 : 50 - k % 50);
        if (!e2e::move_pointer_in_window(x, w, cell_px(N, 8), cell_py(N, j))) return false;
        pause_seconds(0.005);
    }
    if (!e2e::release_button(x, 3)) return false;
    pause_seconds(0.3);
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

// Holds `key` until the lit centre, in window widths and heights, satisfies
// `done`: the picture steers the camera, whatever the frame rate.
bool hold_until(const XServer& x, Window w, KeySym key, bool (*done)(double cx, double cy)) {
    if (!e2e::press_key(x, key)) return false;
    const bool reached = e2e::wait_for_image(
        x, w,
        [&](const Image& img) {
            double cx = 0, cy = 0;
            return lit_centre(img, &cx, &cy) && done(cx, cy);
        },
        e2e::kE2eTimeout);
    return e2e::release_key(x, key) && reached;
}

// The plume (t) risen, then the eye moved to the right and up and turned
// back onto the square, which it now sees at an angle from above.
bool drive_plumeview(const XServer& x, Program&, Window w) {
    if (!e2e::tap_key(x, XK_t)) return false;
    pause_seconds(3.0);
    return hold_until(x, w, XK_d, [](double cx, double) { return cx < 0.2; }) &&
           hold_until(x, w, XK_Left, [](double cx, double) { return cx > 0.5; }) &&
           hold_until(x, w, XK_Page_Up, [](double, double cy) { return cy > 0.7; }) &&
           hold_until(x, w, XK_Down, [](double, double cy) { return cy < 0.5; }) &&
           (pause_seconds(1.0), true);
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
