// The cell rules of solid cells built from a cell map: small maps drawn as
// pictures against the lists written out by hand (bodies in the open, beside
// the walls and over them), and the storage contract (the size query, too
// little room, bad arguments, a rebuild in place).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fluidcore/fluidcore.h"

namespace {

struct Cell {
    int i, j;
};
// One cell rule: the solid cell and the fluid cells it takes, in order.
struct Expected {
    Cell at;
    std::vector<Cell> from;
};

// A map drawn row by row from the top (row N+1) down to row 0, N+2
// characters each: '.' fluid (0), '#' solid (1), '-' solid (-1).
struct MapCase {
    const char* name;
    int N;
    std::vector<const char*> rows;
    std::vector<Expected> scalar, vel_x, vel_y;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

std::vector<int> map_of(const MapCase& c) {
    std::vector<int> map(field_cells(c.N), 0);
    for (int r = 0; r < c.N + 2; ++r)
        for (int i = 0; i < c.N + 2; ++i) {
            const char k = c.rows[r][i];
            map[cell_index(c.N, i, c.N + 1 - r)] = k == '#' ? 1 : k == '-' ? -1 : 0;
        }
    return map;
}

const MapCase MAPS[] = {
    {"single_cell",
     3,
     {".....", ".....", "..#..", ".....", "....."},
     {{{2, 2}, {{1, 2}, {3, 2}, {2, 1}, {2, 3}}}},
     {{{2, 2}, {{3, 2}}}},
     {{{2, 2}, {{2, 3}}}}},
    // Wall cells never count as fluid neighbours: a wall takes the interior
    // cell beside it, so reading it back would read the solid cell itself.
    // The one interior cell has only wall cells beside it, and no rule.
    {"one_cell_grid", 1, {"...", ".#.", "..."}, {}, {}, {}},
    // A block in the upper right corner, the wall cells beside it fluid in
    // the map: its cells take only the interior fluid on their other sides.
    {"in_the_upper_right_corner",
     4,
     {"......", "...##.", "...##.", "......", "......", "......"},
     {{{3, 3}, {{2, 3}, {3, 2}}}, {{3, 4}, {{2, 4}}}, {{4, 3}, {{4, 2}}}},
     {{{3, 3}, {{2, 3}}}, {{3, 4}, {{2, 4}}}},
     {{{3, 3}, {{3, 2}}}, {{4, 3}, {{4, 2}}}}},
    {"in_the_lower_left_corner",
     4,
     {"......", "......", "......", ".##...", ".##...", "......"},
     {{{1, 2}, {{1, 3}}}, {{2, 1}, {{3, 1}}}, {{2, 2}, {{3, 2}, {2, 3}}}},
     {{{2, 1}, {{3, 1}}}, {{2, 2}, {{3, 2}}}},
     {{{1, 2}, {{1, 3}}}, {{2, 2}, {{2, 3}}}}},
    // Any value but 0 is solid.
    {"L_shape",
     4,
     {"......", "......", "..-...", "..##..", "......", "......"},
     {{{2, 2}, {{1, 2}, {2, 1}}},
      {{2, 3}, {{1, 3}, {3, 3}, {2, 4}}},
      {{3, 2}, {{4, 2}, {3, 1}, {3, 3}}}},
     {{{2, 2}, {{1, 2}}}, {{2, 3}, {{3, 3}}}, {{3, 2}, {{4, 2}}}},
     {{{2, 2}, {{2, 1}}}, {{2, 3}, {{2, 4}}}, {{3, 2}, {{3, 3}}}}},
    // The centre has no fluid neighbour; the middle of each side has one,
    // across the face, and so no rule for the velocity along the face.
    {"block_with_an_inside",
     5,
     {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."},
     {{{2, 2}, {{1, 2}, {2, 1}}},
      {{2, 3}, {{1, 3}}},
      {{2, 4}, {{1, 4}, {2, 5}}},
      {{3, 2}, {{3, 1}}},
      {{3, 4}, {{3, 5}}},
      {{4, 2}, {{5, 2}, {4, 1}}},
      {{4, 3}, {{5, 3}}},
      {{4, 4}, {{5, 4}, {4, 5}}}},
     {{{2, 2}, {{1, 2}}},
      {{2, 3}, {{1, 3}}},
      {{2, 4}, {{1, 4}}},
      {{4, 2}, {{5, 2}}},
      {{4, 3}, {{5, 3}}},
      {{4, 4}, {{5, 4}}}},
     {{{2, 2}, {{2, 1}}},
      {{2, 4}, {{2, 5}}},
      {{3, 2}, {{3, 1}}},
      {{3, 4}, {{3, 5}}},
      {{4, 2}, {{4, 1}}},
      {{4, 4}, {{4, 5}}}}},
    // A body across the left wall: the covered wall cells get no rule and
    // are not read.
    {"across_the_left_wall",
     4,
     {"......", "......", "##....", "##....", "......", "......"},
     {{{1, 2}, {{2, 2}, {1, 1}}}, {{1, 3}, {{2, 3}, {1, 4}}}},
     {{{1, 2}, {{2, 2}}}, {{1, 3}, {{2, 3}}}},
     {{{1, 2}, {{1, 1}}}, {{1, 3}, {{1, 4}}}}},
    {"standing_on_the_floor",
     3,
     {".....", ".....", ".....", "..#..", "..#.."},
     {{{2, 1}, {{1, 1}, {3, 1}, {2, 2}}}},
     {{{2, 1}, {{3, 1}}}},
     {{{2, 1}, {{2, 2}}}}},
    {"solid_ring_only", 3, {"#####", "#...#", "#...#", "#...#", "#####"}, {}, {}, {}},
    {"no_solid", 3, {".....", ".....", ".....", ".....", "....."}, {}, {}, {}},
    {"all_solid", 3, {"#####", "#####", "#####", "#####", "#####"}, {}, {}, {}},
};

// Walls no rule builder would make, to see that they are left alone.
constexpr FluidWall MARKED_WALL = {FLUID_WALL_CONSTANT, true, 4.5f};

bool same_wall(const FluidWall& a, const FluidWall& b) {
    return a.kind == b.kind && a.far_side == b.far_side && a.value == b.value;
}

class ObstacleRule : public testing::TestWithParam<MapCase> {};

TEST_P(ObstacleRule, ListsWhatEachSolidCellTakes) {
    const MapCase& c = GetParam();
    const int N = c.N;
    const std::vector<int> map = map_of(c);
    const std::vector<Expected>* want[3] = {&c.scalar, &c.vel_x, &c.vel_y};
    const std::size_t total = c.scalar.size() + c.vel_x.size() + c.vel_y.size();
    ASSERT_EQ(fluid_obstacle_rule_capacity(N, map.data()), total);

    // Exactly the room asked for, and a marked cell rule after it.
    const FluidCellRule sentinel = {-7, FLUID_CELL_NEGATE, 99, {-1, -2, -3, -4}};
    std::vector<FluidCellRule> storage(total + 1, sentinel);
    FluidRule rule = {};
    for (FluidModeRule& m : rule.modes) m.left = m.right = m.bottom = m.top = MARKED_WALL;
    ASSERT_TRUE(fluid_build_obstacle_rule(N, map.data(), storage.data(), total, &rule));
    EXPECT_EQ(rule.N, N);
    EXPECT_EQ(std::memcmp(&storage[total], &sentinel, sizeof sentinel), 0) << "written past";

    for (int m = 0; m < 3; ++m) {
        const FluidModeRule& got = rule.modes[m];
        for (const FluidWall* w : {&got.left, &got.right, &got.bottom, &got.top})
            EXPECT_TRUE(same_wall(*w, MARKED_WALL)) << "mode " << m << ": a wall was changed";
        ASSERT_EQ(got.cell_count, static_cast<int>(want[m]->size())) << "mode " << m;
        const FluidCellKind kind =
            m == BOUNDARY_SCALAR ? FLUID_CELL_MEAN_OF : FLUID_CELL_NEGATED_FROM;
        for (int n = 0; n < got.cell_count; ++n) {
            const FluidCellRule& r = got.cells[n];
            const Expected& e = (*want[m])[n];
            const std::string where = "mode " + std::to_string(m) + ", rule " + std::to_string(n);
            EXPECT_EQ(r.cell, cell_index(N, e.at.i, e.at.j)) << where;
            EXPECT_EQ(r.kind, kind) << where;
            ASSERT_EQ(r.count, static_cast<int>(e.from.size())) << where;
            for (int f = 0; f < r.count; ++f)
                EXPECT_EQ(r.from[f], cell_index(N, e.from[f].i, e.from[f].j))
                    << where << ", neighbour " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, ObstacleRule, testing::ValuesIn(MAPS),
                         [](const auto& info) { return std::string(info.param.name); });

const MapCase& map_named(const char* name) {
    for (const MapCase& c : MAPS)
        if (std::string(c.name) == name) return c;
    return MAPS[0];
}

// Storage one rule short: nothing is written, neither the storage nor the
// rule, so the rule built before in the same storage still holds.
TEST(ObstacleRuleStorage, TooLittleRoomWritesNothing) {
    const MapCase& c = map_named("L_shape");
    const std::vector<int> map = map_of(c);
    const std::size_t need = fluid_obstacle_rule_capacity(c.N, map.data());
    ASSERT_EQ(need, 9u);
    const FluidCellRule sentinel = {-7, FLUID_CELL_NEGATE, 99, {-1, -2, -3, -4}};
    std::vector<FluidCellRule> storage(need, sentinel);
    FluidRule rule = {};
    rule.N = 12;
    rule.modes[1].cell_count = 3;
    const FluidRule before = rule;
    EXPECT_FALSE(fluid_build_obstacle_rule(c.N, map.data(), storage.data(), need - 1, &rule));
    EXPECT_EQ(std::memcmp(&rule, &before, sizeof rule), 0);
    for (const FluidCellRule& r : storage) EXPECT_EQ(std::memcmp(&r, &sentinel, sizeof r), 0);
    // No storage at all, when rules are needed.
    EXPECT_FALSE(fluid_build_obstacle_rule(c.N, map.data(), nullptr, need, &rule));
    EXPECT_EQ(std::memcmp(&rule, &before, sizeof rule), 0);
}

TEST(ObstacleRuleStorage, BadArgumentsBuildNothing) {
    const MapCase& c = map_named("single_cell");
    const std::vector<int> map = map_of(c);
    std::vector<FluidCellRule> storage(8);
    FluidRule rule = {};
    EXPECT_FALSE(fluid_build_obstacle_rule(c.N, map.data(), storage.data(), 8, nullptr));
    for (int N : {0, -3, FLUID_MAX_N + 1}) {
        EXPECT_EQ(fluid_obstacle_rule_capacity(N, map.data()), 0u) << "N=" << N;
        EXPECT_FALSE(fluid_build_obstacle_rule(N, map.data(), storage.data(), 8, &rule))
            << "N=" << N;
        EXPECT_EQ(rule.N, 0) << "N=" << N;
    }
}

// A null map is all fluid, like the masked routines' null map: walls only,
// and no storage needed for that.
TEST(ObstacleRuleStorage, NullMapIsAllFluid) {
    EXPECT_EQ(fluid_obstacle_rule_capacity(5, nullptr), 0u);
    FluidRule rule = {};
    rule.modes[0].cell_count = 4;
    ASSERT_TRUE(fluid_build_obstacle_rule(5, nullptr, nullptr, 0, &rule));
    EXPECT_EQ(rule.N, 5);
    for (const FluidModeRule& m : rule.modes) {
        EXPECT_EQ(m.cell_count, 0);
        EXPECT_EQ(m.cells, nullptr);
    }
}

// A rebuild in the same storage replaces every list, an empty one too.
TEST(ObstacleRuleStorage, RebuildInPlaceReplacesTheLists) {
    const std::vector<int> block = map_of(map_named("block_with_an_inside"));
    std::vector<FluidCellRule> storage(fluid_obstacle_rule_capacity(5, block.data()));
    FluidRule rule = {};
    ASSERT_TRUE(fluid_build_obstacle_rule(5, block.data(), storage.data(), storage.size(), &rule));
    ASSERT_EQ(rule.modes[BOUNDARY_VEL_X].cell_count, 6);
    std::vector<int> lone(field_cells(5), 0);
    lone[cell_index(5, 3, 3)] = 1;
    ASSERT_TRUE(fluid_build_obstacle_rule(5, lone.data(), storage.data(), storage.size(), &rule));
    for (const FluidModeRule& m : rule.modes) {
        ASSERT_EQ(m.cell_count, 1);
        EXPECT_EQ(m.cells[0].cell, cell_index(5, 3, 3));
    }
    const std::vector<int> fluid(field_cells(5), 0);
    ASSERT_TRUE(fluid_build_obstacle_rule(5, fluid.data(), storage.data(), storage.size(), &rule));
    for (const FluidModeRule& m : rule.modes) EXPECT_EQ(m.cell_count, 0);
}

}  // namespace
