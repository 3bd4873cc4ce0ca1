// The plain loops as the tests' reference: each ref_ routine is the public
// routine of the same name run with this thread's path forced to "plain"
// (every loop plain, the relaxation calling the boundary rule after every
// sweep), and the path put back afterwards. The internal header is for the
// tests that name every path, this build's or not (the path tests and their
// skip messages).
#pragma once

#include <ostream>
#include <string>

#include "fluid_internal.h"

using namespace fluid_internal;

// A path as GoogleTest prints a parameter (and CTest names the case): its name.
namespace fluid_internal {
inline void PrintTo(FluidPath path, std::ostream* os) { *os << fluid_path_name(path); }
}  // namespace fluid_internal

// The builds each vector path is made for, and what it needs of the
// processor there, for the message of a test that skips a path this build
// or processor lacks. THIS_TARGET is this build's target in the same words
// (null on a target none of them is made for).
struct PathPlace {
    FluidPath path;
    const char* built_for;  // null: every build
    const char* needs;      // a processor feature; null: nothing more
};
constexpr PathPlace PATH_PLACES[] = {
    {FLUID_PATH_PORTABLE16, nullptr, nullptr},
    {FLUID_PATH_AVX2, "x86-64", "AVX2"},
    {FLUID_PATH_AVX512, "x86-64", "AVX-512F"},
    {FLUID_PATH_WASM128, "WebAssembly", nullptr},
};
#if defined(__EMSCRIPTEN__)
constexpr const char* THIS_TARGET = "WebAssembly";
#elif defined(__x86_64__)
constexpr const char* THIS_TARGET = "x86-64";
#else
constexpr const char* THIS_TARGET = nullptr;
#endif

inline const PathPlace* path_place(FluidPath path) {
    for (const PathPlace& p : PATH_PLACES)
        if (p.path == path) return &p;
    return nullptr;
}

// Why a test of `path` is skipped here: the path is made for other builds
// only, or this processor lacks what it needs.
inline std::string path_skip_reason(FluidPath path) {
    const std::string name = fluid_path_name(path);
    const PathPlace* place = path_place(path);
    if (!fluid_path_built(path)) {
        const std::string target = place != nullptr && place->built_for != nullptr
                                       ? std::string(place->built_for) + " builds"
                                       : "other builds";
        return "the " + name + " path is made for " + target + " only, and this build is for " +
               (THIS_TARGET != nullptr ? THIS_TARGET : "another target");
    }
    const std::string needs =
        place != nullptr && place->needs != nullptr ? place->needs : "what it needs";
    return "the " + name + " path needs " + needs + ", which this processor lacks";
}

// Forces the plain path while it lives, through the public calls by name.
class PlainPath {
public:
    PlainPath() : before_(fluid_path_name()) { fluid_use_path("plain"); }
    ~PlainPath() { fluid_use_path(before_); }
    PlainPath(const PlainPath&) = delete;
    PlainPath& operator=(const PlainPath&) = delete;

private:
    const char* before_;  // a static string
};

inline FluidSolver reference_solver(int N) { return default_solver(N); }

inline void ref_accumulate_source(int N, float* x, const float* s, float dt) {
    PlainPath plain;
    accumulate_source(N, x, s, dt);
}
inline void ref_plain_boundary(int N, BoundaryMode mode, float* x) { plain_boundary(N, mode, x); }
inline void ref_relax_linear(const FluidSolver& solver, BoundaryMode mode, float* x,
                             const float* x0, float a, float c) {
    PlainPath plain;
    relax_linear(solver, mode, x, x0, a, c);
}
inline void ref_diffuse_field(const FluidSolver& solver, BoundaryMode mode, float* x,
                              const float* x0, float rate, float dt) {
    PlainPath plain;
    diffuse_field(solver, mode, x, x0, rate, dt);
}
inline void ref_advect_field(const FluidSolver& solver, BoundaryMode mode, float* d,
                             const float* d0, const float* u, const float* v, float dt) {
    PlainPath plain;
    advect_field(solver, mode, d, d0, u, v, dt);
}
inline void ref_project_velocity(const FluidSolver& solver, float* u, float* v, float* p,
                                 float* div) {
    PlainPath plain;
    project_velocity(solver, u, v, p, div);
}
inline void ref_step_scalar(const FluidSolver& solver, float* x, float* x_src, const float* u,
                            const float* v, float diff, float dt) {
    PlainPath plain;
    step_scalar(solver, x, x_src, u, v, diff, dt);
}
inline void ref_step_velocity(const FluidSolver& solver, float* u, float* v, float* u_src,
                              float* v_src, float visc, float dt) {
    PlainPath plain;
    step_velocity(solver, u, v, u_src, v_src, visc, dt);
}
inline void ref_advect_masked(const FluidSolver& solver, BoundaryMode mode, float* d,
                              const float* d0, const float* u, const float* v, float dt,
                              const int* fluid_map) {
    PlainPath plain;
    advect_masked_field(solver, mode, d, d0, u, v, dt, fluid_map);
}
inline void ref_project_masked(const FluidSolver& solver, float* u, float* v, float* p, float* div,
                               const int* fluid_map) {
    PlainPath plain;
    project_masked_velocity(solver, u, v, p, div, fluid_map);
}
