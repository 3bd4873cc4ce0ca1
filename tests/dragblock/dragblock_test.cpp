// Unit tests of dragblock's own logic: the boundary rule with its inflow and
// outflow walls and the block reflection, the block mask with dragging and
// clipping at the grid's edges, and the first simulation cycle driven by the
// inflow alone.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "programs/dragblock/dragblock.h"
#include "tests/support/program_fixture.h"

namespace {

// The block record as the program starts: no mask, the block at (20, 20).
void reset_block_state() { block = BlockState{}; }

class DragblockTest : public ProgramTest {
protected:
    DragblockTest() : ProgramTest({&DRAGBLOCK_VARIANT, "dragblock", reset_block_state}) {}
};

bool in_block(int bx, int by, int i, int j) {
    return i >= bx && i < bx + BLOCK_SIDE && j >= by && j < by + BLOCK_SIDE;
}

// Owns block.block_mask for a test, with guard zones on both sides so that a write
// outside the mask shows up in every build, not only under the sanitizer.
class MaskFixture : public DragblockTest {
protected:
    static constexpr int GUARD = 4096;
    static constexpr int SENTINEL = 0x5a5a5a5a;

    void use_grid(int N) {
        demo.N = N;
        cells_ = (N + 2) * (N + 2);
        storage_.assign(cells_ + 2 * GUARD, SENTINEL);
        block.block_mask = storage_.data() + GUARD;
        for (int k = 0; k < cells_; ++k) block.block_mask[k] = -7;  // stale contents
        block.block_x = 20;
        block.block_y = 20;
        demo.dragging = false;
        demo.last_cell_i = 0;
        demo.last_cell_j = 0;
        demo.button_down[0] = demo.button_down[1] = demo.button_down[2] = false;
    }
    void SetUp() override {
        DragblockTest::SetUp();
        use_grid(64);
    }
    // The mask is the fixture's storage: out of the record before the
    // fields are released.
    void TearDown() override {
        block.block_mask = nullptr;
        DragblockTest::TearDown();
    }

    bool guards_intact() const {
        for (int k = 0; k < GUARD; ++k)
            if (storage_[k] != SENTINEL || storage_[GUARD + cells_ + k] != SENTINEL) return false;
        return true;
    }

    // The mask must mark exactly the grid cells of the block at (bx, by).
    void expect_mask_of_block_at(int bx, int by) {
        const int N = demo.N;
        int wrong = 0;
        for (int j = 0; j <= N + 1; ++j)
            for (int i = 0; i <= N + 1; ++i) {
                const int want = in_block(bx, by, i, j) ? 1 : 0;
                if (block.block_mask[cell_index(N, i, j)] != want) {
                    if (wrong++ < 5)
                        ADD_FAILURE() << "mask(" << i << ", " << j << ") should be " << want
                                      << " for a block at (" << bx << ", " << by << ")";
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(guards_intact()) << "a write landed outside block.block_mask";
    }

    int cells_ = 0;
    std::vector<int> storage_;
};

// ---- The boundary rule ----

struct ModeCase {
    const char* name;
    BoundaryMode mode;
    bool left_inflow;      // left wall holds INFLOW_SPEED
    bool negate_vertical;  // bottom and top walls negate their neighbour
    bool flips_block;      // block cells change sign
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase MODE_CASES[] = {
    {"scalar", BOUNDARY_SCALAR, false, false, false},
    {"vel_x", BOUNDARY_VEL_X, true, false, true},
    {"vel_y", BOUNDARY_VEL_Y, false, true, true},
    {"other_mode_as_scalar", static_cast<BoundaryMode>(3), false, false, false},
};

class BlockBoundary : public MaskFixture, public ::testing::WithParamInterface<ModeCase> {
protected:
    // Marks the block where block.block_x, block.block_y say, fills the interior with
    // distinct sign-mixed values (the ring with junk) and applies the rule.
    float* apply_rule(BoundaryMode mode) {
        const int N = demo.N;
        rebuild_block_mask();
        x_.assign((N + 2) * (N + 2), 99.0f);
        for (int i = 1; i <= N; ++i)
            for (int j = 1; j <= N; ++j) at(x_.data(), i, j) = 0.25f * i - 0.125f * j + 3.0f;
        before_ = x_;
        ::apply_rule(block.rule, N, mode, x_.data());
        return x_.data();
    }
    // The value cell (i, j) held before the rule ran.
    float was(int i, int j) const { return before_[cell_index(demo.N, i, j)]; }

    std::vector<float> x_, before_;
};

TEST_P(BlockBoundary, WallsCornersAndBlockCells) {
    const ModeCase& c = GetParam();
    const int N = demo.N;
    float* p = apply_rule(c.mode);

    for (int k = 1; k <= N; ++k) {
        EXPECT_EQ(at(p, 0, k), c.left_inflow ? 0.1f : was(1, k)) << "left wall row " << k;
        EXPECT_EQ(at(p, N + 1, k), was(N, k)) << "right wall row " << k;
        EXPECT_EQ(at(p, k, 0), c.negate_vertical ? -was(k, 1) : was(k, 1))
            << "bottom wall column " << k;
        EXPECT_EQ(at(p, k, N + 1), c.negate_vertical ? -was(k, N) : was(k, N))
            << "top wall column " << k;
    }
    EXPECT_EQ(at(p, 0, 0), 0.5f * (at(p, 1, 0) + at(p, 0, 1)));
    EXPECT_EQ(at(p, 0, N + 1), 0.5f * (at(p, 1, N + 1) + at(p, 0, N)));
    EXPECT_EQ(at(p, N + 1, 0), 0.5f * (at(p, N, 0) + at(p, N + 1, 1)));
    EXPECT_EQ(at(p, N + 1, N + 1), 0.5f * (at(p, N, N + 1) + at(p, N + 1, N)));
    if (c.left_inflow) {
        // The left corners average the inflow speed with the copied wall value.
        EXPECT_EQ(at(p, 0, 0), 0.5f * (was(1, 1) + 0.1f));
        EXPECT_EQ(at(p, 0, N + 1), 0.5f * (was(1, N) + 0.1f));
    }

    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const bool flip = c.flips_block && in_block(20, 20, i, j);
            ASSERT_EQ(at(p, i, j), flip ? -was(i, j) : was(i, j)) << "cell " << i << ", " << j;
        }
}

// A block on the lower-right edge: its cells on the ring change nothing, and
// the walls take the interior values from before the block cells are negated.
TEST_P(BlockBoundary, BlockOnTheEdgeReflectsOnlyInteriorCells) {
    const ModeCase& c = GetParam();
    const int N = demo.N;
    block.block_x = N - 4;
    block.block_y = -4;
    float* p = apply_rule(c.mode);

    for (int k = 1; k <= N; ++k) {
        EXPECT_EQ(at(p, N + 1, k), was(N, k)) << "right wall row " << k;
        EXPECT_EQ(at(p, k, 0), c.negate_vertical ? -was(k, 1) : was(k, 1))
            << "bottom wall column " << k;
    }
    EXPECT_EQ(at(p, N + 1, 0), 0.5f * (at(p, N, 0) + at(p, N + 1, 1)));
    for (int i = N - 4; i <= N; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(at(p, i, j), c.flips_block ? -was(i, j) : was(i, j));
}

INSTANTIATE_TEST_SUITE_P(Modes, BlockBoundary, ::testing::ValuesIn(MODE_CASES),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The mask and dragging ----

using BlockMask = MaskFixture;

TEST_F(BlockMask, StartPositionMarksColumnsAndRows20To29) {
    rebuild_block_mask();
    expect_mask_of_block_at(20, 20);
}

TEST_F(BlockMask, ThreeColumnDragMovesTheBlockThreeColumns) {
    rebuild_block_mask();
    press_at(DEMO_LEFT_BUTTON, 25, 25);
    EXPECT_TRUE(drag_block(25, 25)) << "a left press on a block cell grabs it";
    expect_mask_of_block_at(20, 20);  // the grab itself does not move the block
    EXPECT_TRUE(drag_block(28, 25));
    EXPECT_EQ(block.block_x, 23);
    EXPECT_EQ(block.block_y, 20);
    expect_mask_of_block_at(23, 20);
}

TEST_F(BlockMask, PressOnFluidDoesNotGrab) {
    rebuild_block_mask();
    press_at(DEMO_LEFT_BUTTON, 19, 25);
    EXPECT_FALSE(drag_block(19, 25));
    EXPECT_FALSE(drag_block(10, 25));
    expect_mask_of_block_at(20, 20);
}

TEST_F(BlockMask, SmallGridMarksOnlyTheCellsOnTheGrid) {
    use_grid(20);  // the block at (20, 20) reaches column and row 29
    rebuild_block_mask();
    expect_mask_of_block_at(20, 20);
    EXPECT_EQ(block.block_mask[cell_index(20, 21, 21)], 1)
        << "the ring cells of the block are marked";
}

struct FarCase {
    const char* name;
    int di, dj;
};
void PrintTo(const FarCase& c, std::ostream* os) {
    *os << c.name << " (by " << c.di << ", " << c.dj << ")";
}

class FarDrag : public MaskFixture, public ::testing::WithParamInterface<FarCase> {};

// Dragged far past an edge, the block leaves the mask empty without a write
// outside it, keeps its position unlimited, and comes back whole.
TEST_P(FarDrag, PastTheEdgeAndBack) {
    const FarCase& c = GetParam();
    for (int N : {64, 20}) {
        SCOPED_TRACE(N);
        use_grid(N);
        block.block_x = 5;
        block.block_y = 5;
        rebuild_block_mask();
        press_at(DEMO_LEFT_BUTTON, 7, 7);
        ASSERT_TRUE(drag_block(7, 7));
        // Step out gradually so the block crosses the edge, then jump far.
        const int si = (c.di > 0) - (c.di < 0), sj = (c.dj > 0) - (c.dj < 0);
        for (int s = 1; s <= 40; ++s) {
            drag_block(7 + s * si, 7 + s * sj);
            expect_mask_of_block_at(block.block_x, block.block_y);
        }
        drag_block(7 + c.di, 7 + c.dj);
        EXPECT_EQ(block.block_x, 5 + c.di);
        EXPECT_EQ(block.block_y, 5 + c.dj);
        expect_mask_of_block_at(block.block_x, block.block_y);
        drag_block(7, 7);
        EXPECT_EQ(block.block_x, 5);
        EXPECT_EQ(block.block_y, 5);
        expect_mask_of_block_at(5, 5);
    }
}

const FarCase FAR_CASES[] = {
    {"left", -100000, 0},
    {"right", 100000, 0},
    {"down", 0, -100000},
    {"up", 0, 100000},
    {"down_left", -100000, -100000},
    {"up_right", 100000, 100000},
};

INSTANTIATE_TEST_SUITE_P(Edges, FarDrag, ::testing::ValuesIn(FAR_CASES),
                         [](const ::testing::TestParamInfo<FarCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The program on the frame, without a window ----

class DragblockProgram : public DragblockTest {
protected:
    void start(const std::vector<std::string>& settings) {
        ASSERT_TRUE(start_with_arguments(settings));
        ASSERT_NE(block.block_mask, nullptr);
    }
    void TearDown() override {
        release_fields();
        EXPECT_EQ(block.block_mask, nullptr) << "release_extra frees the mask";
        DragblockTest::TearDown();
    }
};

TEST_F(DragblockProgram, DefaultsInstallTheRuleAndTheBlock) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    EXPECT_EQ(demo.N, 64);
    EXPECT_FALSE(demo.show_velocity);
    EXPECT_EQ(demo.solver.boundary, nullptr);
    EXPECT_EQ(demo.solver.fluid_map, nullptr);
    EXPECT_EQ(demo.solver.rule, &block.rule);
    for (int i = 0; i <= 65; ++i)
        for (int j = 0; j <= 65; ++j)
            ASSERT_EQ(block.block_mask[cell_index(64, i, j)], in_block(20, 20, i, j) ? 1 : 0);
}

TEST_F(DragblockProgram, InflowAloneDrivesTheFirstCycle) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    const int N = demo.N;
    simulate_cycle();
    for (int j = 1; j <= N; ++j) {
        EXPECT_GT(at(demo.fields.vel_x, 1, j), 0.0f) << "row " << j;
        EXPECT_EQ(at(demo.fields.vel_x, 0, j), 0.1f) << "left wall row " << j;
        EXPECT_EQ(at(demo.fields.density, 1, j), 0.0f);
    }
}

// A grid smaller than the block's reach runs whole cycles with the block
// partly off the grid.
TEST_F(DragblockProgram, SmallGridRunsWithTheBlockPartlyOutside) {
    ASSERT_NO_FATAL_FAILURE(start({"20", "0.1", "0", "0", "5", "100"}));
    for (int n = 0; n < 3; ++n) simulate_cycle();
    EXPECT_EQ(block.block_mask[cell_index(20, 20, 20)], 1);
    EXPECT_EQ(block.block_mask[cell_index(20, 19, 20)], 0);
    EXPECT_GT(at(demo.fields.vel_x, 1, 10), 0.0f);
}

// 'c' during a drag clears the fluid, leaves the block where it is, and the
// block keeps following the pointer while the button is held.
TEST_F(DragblockProgram, ClearDuringADragKeepsTheBlock) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    press_at(DEMO_LEFT_BUTTON, 25, 25);
    ASSERT_TRUE(drag_block(25, 25));
    ASSERT_TRUE(drag_block(30, 22));
    ASSERT_EQ(block.block_x, 25);
    ASSERT_EQ(block.block_y, 17);
    at(demo.fields.density, 10, 10) = 1.0f;
    on_key('c', 0, 0);
    EXPECT_EQ(at(demo.fields.density, 10, 10), 0.0f);
    EXPECT_EQ(at(demo.fields.vel_x, 0, 10), 0.0f);
    EXPECT_EQ(block.block_x, 25);
    EXPECT_EQ(block.block_y, 17);
    EXPECT_EQ(block.block_mask[cell_index(64, 25, 17)], 1);
    EXPECT_EQ(block.block_mask[cell_index(64, 20, 20)], 0);
    drag_block(32, 22);
    EXPECT_EQ(block.block_x, 27);
}

// The left button goes down and the pointer moves on before the program's
// next cycle: the block (columns and rows 20 to 29) is grabbed if the press
// was on it, pushes no fluid, and the cycle after moves it by the pointer's
// cells since the press.
struct EarlyMove {
    const char* name;
    int press_i, press_j;
    int to_i, to_j;        // the pointer cell the cycle finds
    bool released;         // let go there before the cycle: a quick click
    int block_x, block_y;  // after the second cycle
};
void PrintTo(const EarlyMove& c, std::ostream* os) { *os << c.name; }

class BlockEarlyMove : public DragblockProgram, public ::testing::WithParamInterface<EarlyMove> {};

TEST_P(BlockEarlyMove, GrabsByThePressCellAndCatchesUp) {
    const EarlyMove& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({}));
    press_at(DEMO_LEFT_BUTTON, c.press_i, c.press_j);
    point_at(c.to_i, c.to_j);
    if (c.released) release_at(DEMO_LEFT_BUTTON, c.to_i, c.to_j);
    gather_input(demo.fields.density_src, demo.fields.vel_x_src, demo.fields.vel_y_src);
    EXPECT_TRUE(demo.dragging);
    EXPECT_EQ(at(demo.fields.vel_x_src, c.to_i, c.to_j), 0.0f) << "no push while grabbed";
    EXPECT_EQ(at(demo.fields.vel_y_src, c.to_i, c.to_j), 0.0f);
    EXPECT_EQ(block.block_x, 20);
    EXPECT_EQ(block.block_y, 20);
    simulate_cycle();
    simulate_cycle();
    EXPECT_EQ(block.block_x, c.block_x);
    EXPECT_EQ(block.block_y, c.block_y);
    EXPECT_EQ(block.block_mask[cell_index(64, c.block_x, c.block_y)], 1);
    EXPECT_EQ(demo.dragging, !c.released);
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheCycle, BlockEarlyMove,
    ::testing::Values(EarlyMove{"on_block_then_onto_fluid", 25, 25, 35, 22, false, 30, 17},
                      EarlyMove{"on_fluid_then_onto_block", 15, 25, 22, 25, false, 20, 20},
                      EarlyMove{"quick_click_on_block_let_go_on_fluid", 21, 21, 18, 19, true, 17,
                                18}),
    [](const ::testing::TestParamInfo<EarlyMove>& info) { return std::string(info.param.name); });

}  // namespace
