/*
 * Runs the 2D frame with the dragged block's hook table.
 */
#include "demo2d/window.h"
#include "programs/dragblock/dragblock.h"

int main(int argc, char** argv) { run_demo(argc, argv, DRAGBLOCK_VARIANT); }
