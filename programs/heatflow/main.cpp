/*
 * Runs the 2D frame with the convection program's hook table.
 */
#include "demo2d/window.h"
#include "programs/heatflow/heatflow.h"

int main(int argc, char** argv) { run_demo(argc, argv, HEATFLOW_VARIANT); }
