// The grid's whole-field operations: clearing, storage, sums, source
// accumulation, the rule applier with the plain wall rule, and the default
// solver record.
#include <cstdlib>
#include <initializer_list>

#include "fluid_internal.h"

using namespace fluid_internal;

FluidSolver default_solver(int N) {
    // rule_data recognises plain_boundary by its address and hands the relaxation
    // FLUID_PLAIN_RULE, so a wrapper put here without a rule would be called on the field after
    // every sweep instead.
    return {N, plain_boundary, advect_field, project_velocity, nullptr};
}

void clear_field(int N, float* x) {
    const std::size_t cells = field_cells(N);
    for (std::size_t k = 0; k < cells; ++k) x[k] = 0.0f;
}

namespace {

// (N+2)^2 elements of `size` bytes, or null without asking for N outside
// 1..FLUID_MAX_N: there (N+2)^2 wraps or passes what an int indexes.
void* allocate_cells(int N, std::size_t size) {
    if (N < 1 || N > FLUID_MAX_N) return nullptr;
    // The memory is uninitialised: clear it before reading any cell.
    return std::malloc(field_cells(N) * size);
}

}  // namespace

float* allocate_field(int N) { return static_cast<float*>(allocate_cells(N, sizeof(float))); }

int* allocate_cell_map(int N) { return static_cast<int*>(allocate_cells(N, sizeof(int))); }

void free_field(float*& x) {
    // Freeing null does nothing, and the caller's pointer is nulled below, so a second call
    // through the same pointer is harmless.
    std::free(x);
    x = nullptr;
}

void free_cell_map(int*& map) {
    std::free(map);
    map = nullptr;
}

bool allocate_fluid_fields(int N, FluidFields* f) {
    // All six are tried even after one fails, so each pointer ends up valid or null and
    // free_fluid_fields can release a partial set. Nothing is released here when the result is
    // false, and pointers already in f are overwritten without being freed.
    f->vel_x = allocate_field(N);
    f->vel_y = allocate_field(N);
    f->vel_x_src = allocate_field(N);
    f->vel_y_src = allocate_field(N);
    f->density = allocate_field(N);
    f->density_src = allocate_field(N);
    return f->vel_x != nullptr && f->vel_y != nullptr && f->vel_x_src != nullptr &&
           f->vel_y_src != nullptr && f->density != nullptr && f->density_src != nullptr;
}

void clear_fluid_fields(int N, FluidFields* f) {
    // Nulls are skipped, so a partly allocated set can be cleared; N must not exceed the one the
    // fields were allocated with.
    for (float* x : {f->vel_x, f->vel_y, f->vel_x_src, f->vel_y_src, f->density, f->density_src})
        if (x != nullptr) clear_field(N, x);
}

void free_fluid_fields(FluidFields* f) {
    free_field(f->vel_x);
    free_field(f->vel_y);
    free_field(f->vel_x_src);
    free_field(f->vel_y_src);
    free_field(f->density);
    free_field(f->density_src);
}

double interior_sum(int N, const float* x, const int* map) {
    // A double keeps small cells that a float total would round away: in float, 16777216 + 1 stays
    // 16777216.
    double sum = 0.0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int k = cell_index(N, i, j);
            if (map == nullptr || map[k] == 0) sum += x[k];
        }
    return sum;
}

// Adds dt * s to every element, the boundary ring included, whatever any cell map says.
void accumulate_source(int N, float* x, const float* s, float dt) { fast_accumulate(N, x, s, dt); }

namespace {

// A field's cells for apply_rule_to.
struct FieldCells {
    int N;
    float* x;
    float& at(int i, int j) { return x[cell_index(N, i, j)]; }
    // k comes from a cell rule, whose indices suit only a grid of rule.N; apply_rule_to returns
    // before using them when N differs.
    float& at_index(int k) { return x[k]; }
};

}  // namespace

void plain_boundary(int N, BoundaryMode mode, float* x) {
    // The routines argument is 0 because only the boundary runs here, no advection or projection.
    if constexpr (FLUID_CHECKS) check_step("plain_boundary", default_solver(N), 0, {{"x", x}});
    apply_rule(FLUID_PLAIN_RULE, N, mode, x);
}

// Not idempotent where the rule has FLUID_CELL_NEGATE cells: a second call flips their sign back.
void apply_rule(const FluidRule& rule, int N, BoundaryMode mode, float* x) {
    if constexpr (FLUID_CHECKS) {
        if (const char* fault = rule_fault(rule, N)) fluid_stop("apply_rule", fault);
        if (x == nullptr) fluid_stop("apply_rule", "field x is null");
    }
    FieldCells cells{N, x};
    apply_rule_to(rule, N, mode, cells);
}

void fluid_internal::rule_on_field(const FluidRule& rule, int N, BoundaryMode mode, float* x) {
    apply_rule(rule, N, mode, x);
}
