// The calling thread's thread count, and the one way a step hands work to
// other threads (threads.cpp). Internal to fluidcore.
//
// run_parts is the only entry: a step cuts its work into parts that write
// disjoint cells (or, for the relaxation, that order themselves through
// atomics) and gets back when every part has returned, so a step's caller
// sees one call that ends with every cell written, as without threads.
#pragma once

namespace fluid_internal {

// fluid_threads() of the calling thread: 1 unless it called fluid_set_threads.
int threads_in_force();

// What one part does: part is 0..parts-1.
typedef void (*PartRoutine)(void* context, int part, int parts);

// Runs work(context, part, parts) for every part, part 0 on the calling
// thread, and returns when all have returned. 1 <= parts <= threads_in_force().
void run_parts(int parts, PartRoutine work, void* context);

}  // namespace fluid_internal
