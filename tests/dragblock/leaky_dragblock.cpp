// dragblock that loses its block mask on quit, for the leak test: its
// release forgets the mask's address instead of freeing it, so
// LeakSanitizer must report the block's cell map when the program ends.
// Test-only; never installed.
#include "demo2d/window.h"
#include "programs/dragblock/dragblock.h"

namespace {

void release_all_but_the_mask() {
    block.block_mask = nullptr;
    release_block_mask();
}

}  // namespace

int main(int argc, char** argv) {
    DemoVariant variant = DRAGBLOCK_VARIANT;
    variant.release_extra = release_all_but_the_mask;
    run_demo(argc, argv, variant);
}
