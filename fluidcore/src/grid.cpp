// The grid's whole-field operations: clearing, storage, sums, source
// accumulation, the rule applier with the plain wall rule, the table of
// bound rules, and the default solver record.
#include <cstdlib>
#include <initializer_list>

#include "fluid_internal.h"

using namespace fluid_internal;

FluidSolver default_solver(int N) { return {N, plain_boundary, advect_field, project_velocity}; }

void clear_field(int N, float* x) {
    const std::size_t cells = field_cells(N);
    for (std::size_t k = 0; k < cells; ++k) x[k] = 0.0f;
}

namespace {

// (N+2)^2 elements of `size` bytes, or null without asking for N outside
// 1..FLUID_MAX_N: there (N+2)^2 wraps or passes what an int indexes.
void* allocate_cells(int N, std::size_t size) {
    if (N < 1 || N > FLUID_MAX_N) return nullptr;
    return std::malloc(field_cells(N) * size);
}

}  // namespace

float* allocate_field(int N) { return static_cast<float*>(allocate_cells(N, sizeof(float))); }

int* allocate_cell_map(int N) { return static_cast<int*>(allocate_cells(N, sizeof(int))); }

void free_field(float*& x) {
    std::free(x);
    x = nullptr;
}

void free_cell_map(int*& map) {
    std::free(map);
    map = nullptr;
}

bool allocate_fluid_fields(int N, FluidFields* f) {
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
    double sum = 0.0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const int k = cell_index(N, i, j);
            if (map == nullptr || map[k] == 0) sum += x[k];
        }
    return sum;
}

void accumulate_source(int N, float* x, const float* s, float dt) { fast_accumulate(N, x, s, dt); }

namespace {

// The closed box: walls copy the adjacent interior cell, negated for the
// velocity component normal to the wall; no cells of its own.
constexpr FluidWall COPY = {FLUID_WALL_COPY, false, 0.0f};
constexpr FluidWall NEGATE = {FLUID_WALL_NEGATE, false, 0.0f};
constexpr FluidRule PLAIN_RULE = {0,
                                  {{COPY, COPY, COPY, COPY, nullptr, 0},
                                   {NEGATE, NEGATE, COPY, COPY, nullptr, 0},
                                   {COPY, COPY, NEGATE, NEGATE, nullptr, 0}}};

// A field's cells for apply_rule_to.
struct FieldCells {
    int N;
    float* x;
    float& at(int i, int j) { return x[cell_index(N, i, j)]; }
    float& at_index(int k) { return x[k]; }
};

// The calling thread's bound rules; a null rule marks a free slot.
struct BoundRule {
    BoundaryRule rule;
    const FluidRule* data;
};
thread_local BoundRule bound_rules[FLUID_BOUND_RULES] = {};

}  // namespace

void plain_boundary(int N, BoundaryMode mode, float* x) { apply_rule(PLAIN_RULE, N, mode, x); }

void apply_rule(const FluidRule& rule, int N, BoundaryMode mode, float* x) {
    FieldCells cells{N, x};
    apply_rule_to(rule, N, mode, cells);
}

bool fluid_bind_rule(BoundaryRule rule, const FluidRule* data) {
    if (rule == nullptr || rule == plain_boundary) return false;
    BoundRule* free_slot = nullptr;
    for (BoundRule& b : bound_rules) {
        if (b.rule == rule) {
            if (data == nullptr)
                b = BoundRule{};
            else
                b.data = data;
            return true;
        }
        if (b.rule == nullptr && free_slot == nullptr) free_slot = &b;
    }
    if (data == nullptr) return true;
    if (free_slot == nullptr) return false;
    *free_slot = {rule, data};
    return true;
}

namespace fluid_internal {

const FluidRule* bound_rule_data(BoundaryRule rule) {
    if (rule == plain_boundary) return &PLAIN_RULE;
    for (const BoundRule& b : bound_rules)
        if (b.rule == rule) return b.data;
    return nullptr;
}

}  // namespace fluid_internal
