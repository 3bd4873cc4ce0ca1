// The consumer's whole run: reserves the relaxation's workspace, takes the
// scenario's digest (scenario.h) and prints whether it is the plain loops'
// one. Returns the exit status, 0 only for a match. It is compiled into the
// executable, or into a shared library of the consumer's own, which then
// holds the static fluidcore (CMakeLists.txt says when).
#pragma once

int consumer_run();
