/*
 * Runs windtunnel by handing WINDTUNNEL_VARIANT and the command line to run_demo.
 */
#include "demo2d/window.h"
#include "programs/windtunnel/windtunnel.h"

int main(int argc, char** argv) { run_demo(argc, argv, WINDTUNNEL_VARIANT); }
