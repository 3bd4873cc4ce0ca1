// What the browser tests compare the pages with: the real desktop program
// in its own Xvfb, left alone. Writes PREFIX.out (its standard output, once
// it holds LINES lines of the marker or the program has ended) and
// PREFIX.ppm (the window, captured once it shows something, after at
// least PICTURE_AT marker lines; the count of marker lines at that moment
// is written to PREFIX.cycles, since the program runs on meanwhile).
//
//   web_desktop_reference PREFIX MARKER LINES PICTURE_AT BINARY [ARGS...]
//
// An empty MARKER counts no lines: only the picture is taken. Exit status 0
// when all was written, 1 (with a line on stderr) otherwise.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "web_desktop_reference: %s\n", what);
    return 1;
}

bool any_lit(const e2e::Image& image) {
    for (std::uint8_t v : image.rgb)
        if (v > 16) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return fail("usage: web_desktop_reference PREFIX MARKER LINES PICTURE_AT BINARY [ARGS...]");
    const std::string prefix = argv[1];
    const std::string marker = argv[2];
    const int lines = std::atoi(argv[3]);
    const int picture_at = std::atoi(argv[4]);
    e2e::LaunchOptions options;
    for (int k = 6; k < argc; ++k) options.args.push_back(argv[k]);

    e2e::XServer x;
    if (!e2e::start_xserver(x)) return fail("no X server");
    e2e::Program program;
    if (!e2e::launch_program(program, x, argv[5], options)) return fail("cannot start the program");
    Window window = 0;
    if (!e2e::find_window(x, "Vandrel", e2e::kE2eTimeout, &window)) return fail("no window");

    const auto marked = [&](const std::string& text) {
        return marker.empty() ? 0 : e2e::count_occurrences(text, marker);
    };
    if (!e2e::wait_for_stdout_match(program, [&](const std::string& t) { return marked(t) >= picture_at; },
                                    e2e::kE2eTimeout))
        return fail("too few lines before the picture");
    e2e::Image image;
    if (!e2e::wait_for_image(x, window, any_lit, e2e::kE2eTimeout, &image))
        return fail("the window stayed black");
    const int cycles = marked(e2e::program_stdout(program));
    if (!e2e::write_ppm(image, prefix + ".ppm")) return 1;
    std::ofstream(prefix + ".cycles") << cycles << "\n";

    if (!e2e::wait_for_stdout_match(program, [&](const std::string& t) { return marked(t) >= lines; },
                                    e2e::kE2eTimeout * 2))
        return fail("too few lines");
    std::ofstream(prefix + ".out", std::ios::binary) << e2e::program_stdout(program);
    return 0;
}
