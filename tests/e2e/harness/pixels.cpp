// Pixels: screenshots of a window as RGB images, reading and counting their
// pixels, waiting for an expected picture and saving one as PPM.
#include "tests/e2e/harness.h"
#include "tests/e2e/harness/internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2e {

namespace {

// One colour channel of a pixel: shift it right by `shift`, then mask with `max`, which is also
// the channel's largest value. A `max` of 0 means the image has no such channel.
struct Channel {
    int shift = 0;
    unsigned long max = 0;
};

Channel channel_of(unsigned long mask) {
    Channel c;
    // A zero mask has no set bit, so the loop below would never end.
    if (mask == 0) return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    // What is left after the shift is the run of ones: mask 0xF800 gives shift 11 and max 31.
    c.max = mask;
    return c;
}

// Scales a channel of any width to 0..255, rounding down. With max 31, a raw 31 becomes 255 and 16
// becomes 16 * 255 / 31 = 131. The check for 0 avoids dividing by zero and reads a missing channel
// as black.
int channel_value(unsigned long pixel, Channel c) {
    if (c.max == 0) return 0;
    return static_cast<int>(((pixel >> c.shift) & c.max) * 255 / c.max);
}

// Reads rectangle `r` of drawable `d` into `out`, whose size the caller has
// set, with the rectangle's top-left corner at (at_x, at_y) of the image.
bool grab(const XServer& x, Drawable d, Rect r, Image* out, int at_x, int at_y) {
    if (!x.display || !out) return false;
    if (r.width <= 0 || r.height <= 0) {
        std::fprintf(stderr, "e2e: empty capture %dx%d\n", r.width, r.height);
        return false;
    }
    // XGetImage raises an X error when the rectangle is not readable; the bracket has it counted
    // so that it can be turned into a false return.
    QuietErrors quiet(x.display);
    XImage* img = XGetImage(x.display, d, r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!img || quiet.failed()) {
        if (img) XDestroyImage(img);
        std::fprintf(stderr,
                     "e2e: XGetImage of %dx%d at (%d,%d) failed (not viewable or "
                     "off screen?)\n",
                     r.width, r.height, r.x, r.y);
        return false;
    }
    Channel red = channel_of(img->red_mask);
    Channel green = channel_of(img->green_mask);
    Channel blue = channel_of(img->blue_mask);
    for (int y = 0; y < r.height; ++y) {
        // Start of the destination row, three bytes per pixel. In an image 100 wide, row 2 and
        // column 10 begin at (2 * 100 + 10) * 3 = 630. Nothing is checked here, so the caller must
        // pass a rectangle that fits the image at (at_x, at_y).
        std::uint8_t* dst = &out->rgb[(static_cast<size_t>(at_y + y) * out->width + at_x) * 3];
        for (int xx = 0; xx < r.width; ++xx) {
            unsigned long pixel = XGetPixel(img, xx, y);
            *dst++ = static_cast<std::uint8_t>(channel_value(pixel, red));
            *dst++ = static_cast<std::uint8_t>(channel_value(pixel, green));
            *dst++ = static_cast<std::uint8_t>(channel_value(pixel, blue));
        }
    }
    // Frees the pixel data together with the XImage structure.
    XDestroyImage(img);
    return true;
}

// Intersects `r` with the image, using only its width and height. For a 100x80 image, {-10, 70,
// 50, 20} becomes {0, 70, 40, 10}. Without overlap the width or height is clamped to 0, never
// negative, and callers test for that.
Rect clip(const Image& img, Rect r) {
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = std::min(img.width, r.x + r.width), y1 = std::min(img.height, r.y + r.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The screen as it is now (a video mode switch may have resized it), else
// as it was at start-up.
void screen_size(const XServer& x, int* width, int* height) {
    *width = x.width;
    *height = x.height;
    Window root;
    int rx = 0, ry = 0;
    unsigned int rw = 0, rh = 0, border = 0, depth = 0;
    if (XGetGeometry(x.display, DefaultRootWindow(x.display), &root, &rx, &ry, &rw, &rh, &border,
                     &depth)) {
        *width = static_cast<int>(rw);
        *height = static_cast<int>(rh);
    }
}

}  // namespace

Rgb pixel_at(const Image& img, int px, int py) {
    // Stored pixels are bytes, so -1 can't be mistaken for a colour that was read.
    if (px < 0 || py < 0 || px >= img.width || py >= img.height) return {-1, -1, -1};
    const std::uint8_t* p = &img.rgb[(static_cast<size_t>(py) * img.width + px) * 3];
    return {p[0], p[1], p[2]};
}

// Each channel is compared on its own and the limit is inclusive: with tolerance 10, reds of 200
// and 210 are near, 200 and 211 are not.
bool colour_near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

bool capture_window(const XServer& x, Window w, Image* out) {
    WindowGeometry g;
    if (!window_geometry(x, w, &g) || !out) return false;
    // X can only read the part of a window that lies on the screen (a
    // full-screen GLUT window may hang over the edges without a window
    // manager); the rest stays black.
    Image img;
    img.width = g.width;
    img.height = g.height;
    img.rgb.assign(static_cast<size_t>(g.width) * g.height * 3, 0);
    int screen_w = 0, screen_h = 0;
    screen_size(x, &screen_w, &screen_h);
    // The screen's rectangle in window coordinates, cut to the window. A window 800x600 at (-20,0)
    // on a 1280x720 screen gives {20, 0, 780, 600}.
    Rect on_screen = clip(img, {-g.x, -g.y, screen_w, screen_h});
    if (on_screen.width == 0 || on_screen.height == 0) {
        std::fprintf(stderr, "e2e: window 0x%lx is entirely off the screen\n", w);
        return false;
    }
    // Image and window share coordinates here, so the same corner serves as source and
    // destination. `*out` is replaced only after this succeeds.
    if (!grab(x, w, on_screen, &img, on_screen.x, on_screen.y)) return false;
    *out = std::move(img);
    return true;
}

// The result has the size of the part inside the window, so it can be smaller than `r`, and its
// (0,0) is the corner of that part.
bool capture_window_part(const XServer& x, Window w, Rect r, Image* out) {
    WindowGeometry g;
    if (!window_geometry(x, w, &g) || !out) return false;
    // Carries just the window's size for clip(); no pixels are allocated.
    Image whole;
    whole.width = g.width;
    whole.height = g.height;
    const Rect part = clip(whole, r);
    if (part.width == 0 || part.height == 0) {
        std::fprintf(stderr, "e2e: %dx%d at (%d,%d) lies outside window 0x%lx\n", r.width,
                     r.height, r.x, r.y, w);
        return false;
    }
    Image img;
    img.width = part.width;
    img.height = part.height;
    img.rgb.assign(static_cast<size_t>(part.width) * part.height * 3, 0);
    int screen_w = 0, screen_h = 0;
    screen_size(x, &screen_w, &screen_h);
    // The part's pixels that lie on the screen, in the part's coordinates.
    const Rect on_screen = clip(img, {-g.x - part.x, -g.y - part.y, screen_w, screen_h});
    if (on_screen.width == 0 || on_screen.height == 0) {
        std::fprintf(stderr, "e2e: that part of window 0x%lx is off the screen\n", w);
        return false;
    }
    // `on_screen` is relative to the part, while XGetImage wants window coordinates. With the part
    // at x 50 and on_screen.x 5, reading starts at window column 55 and writing at image column 5.
    if (!grab(x, w, {part.x + on_screen.x, part.y + on_screen.y, on_screen.width, on_screen.height},
              &img, on_screen.x, on_screen.y))
        return false;
    *out = std::move(img);
    return true;
}

int count_pixels(const Image& img, Rect r, const std::function<bool(Rgb)>& match) {
    // Clipping first means `match` sees real pixels and not the -1 marker of pixel_at.
    Rect c = clip(img, r);
    int count = 0;
    for (int y = c.y; y < c.y + c.height; ++y)
        for (int xx = c.x; xx < c.x + c.width; ++xx)
            if (match(pixel_at(img, xx, y))) ++count;
    return count;
}

bool wait_for_image(const XServer& x, Window w, const std::function<bool(const Image&)>& done,
                    double timeout_seconds, Image* last) {
    Image img;
    // capture_window leaves `img` alone when it fails, so after a timeout `*last` holds the latest
    // picture that could be taken, or an empty image if there was none.
    bool ok = wait_until([&] { return capture_window(x, w, &img) && done(img); }, timeout_seconds);
    if (last) *last = std::move(img);
    if (!ok)
        std::fprintf(stderr,
                     "e2e: window 0x%lx did not show the expected image "
                     "within %.1f s\n",
                     w, timeout_seconds);
    return ok;
}

bool write_ppm(const Image& img, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "e2e: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
    size_t bytes = img.rgb.size();
    bool ok = std::fwrite(img.rgb.data(), 1, bytes, f) == bytes;
    // fclose stands left of && so the file is closed even after a short write. Its result counts
    // because buffered bytes may only reach the disk here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "e2e: short write to %s\n", path.c_str());
    return ok;
}

}  // namespace e2e
