// Shared fixture of the frame's unit tests: a fresh DemoState with a
// test-owned hook table, a log the recording hooks append to, and helpers to
// allocate the fields and to place the pointer on a grid cell.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo2d/demo2d.h"

// What the recording hooks saw, in call order.
inline std::vector<std::string> g_log;

class FrameTest : public ::testing::Test {
protected:
    DemoVariant variant{.default_n = 64};

    void SetUp() override {
        demo = {};
        demo.variant = &variant;
        g_log.clear();
    }

    void TearDown() override {
        if (demo.vel_x != nullptr) release_fields();
    }

    // The grid of size N with allocated, cleared fields, the default solver
    // and a 512x512 window.
    void start(int N) {
        demo.N = N;
        demo.dt = 0.1f;
        demo.force = 5.0f;
        demo.source = 100.0f;
        ASSERT_TRUE(allocate_fields());
        demo.solver = default_solver(N);
        clear_fields();
        demo.window_width = 512;
        demo.window_height = 512;
    }

    int cells() const { return (demo.N + 2) * (demo.N + 2); }

    // Window pixel at the centre of cell (i, j) in the current window.
    int pixel_x(int i) const {
        return (2 * (i - 1) + 1) * demo.window_width / (2 * demo.N);
    }
    int pixel_y(int j) const {
        return demo.window_height - (2 * (j - 1) + 1) * demo.window_height / (2 * demo.N);
    }
};

// argv built from strings, alive as long as the object.
struct Args {
    std::vector<std::string> text;
    std::vector<char*> argv;

    explicit Args(std::vector<std::string> words) : text(std::move(words)) {
        for (std::string& w : text) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
    char** data() { return argv.data(); }
};
