/*
 * Passes the command line to run_viewer and does nothing else.
 */
#include "programs/plumeview/shell.h"

int main(int argc, char** argv) { run_viewer(argc, argv); }
