// The calling thread's thread count, and the one way a step hands work to
// other threads (threads.cpp). Internal to fluidcore.
//
// run_parts is the only entry: a step cuts its work into parts that write
// disjoint cells (or, for the relaxation, that order themselves through
// atomics) and gets back when every part has returned, so a step's caller
// sees one call that ends with every cell written, as without threads.
//
// The threads are a pool of the calling thread: made by the first call that
// needs them (or by fluid_reserve), grown when the count grows, asleep
// between calls after a short spin, and ended by fluid_release or the
// owning thread's exit. A thread whose count is 1 never makes one.
#pragma once

#include <atomic>

namespace fluid_internal {

// fluid_threads() of the calling thread: 1 unless it called fluid_set_threads.
int threads_in_force();

// Whether the tests asked for every thread (fluid_use_every_thread).
bool every_thread_forced();

// What one part does: part is 0..parts-1.
typedef void (*PartRoutine)(void* context, int part, int parts);

// Runs work(context, part, parts) for every part, part 0 on the calling
// thread, and returns when all have returned. 1 <= parts <= threads_in_force().
// Parts that wait on each other need parts_at_once(parts) first: where a
// worker could not be started, run_parts runs its part on the calling thread
// after the others.
void run_parts(int parts, PartRoutine work, void* context);

// How many of `parts` parts (at most threads_in_force()) run_parts can run
// at the same time: starts the workers that are missing, and is less only
// where the system refuses a thread.
int parts_at_once(int parts);

// Starts the workers for the count in force now (fluid_reserve calls it, so
// that a program's cycles start no thread).
void reserve_workers();

// Ends the calling thread's workers (fluid_release; a thread's exit does it
// too).
void end_workers();

// Waiting on a word another thread changes: spin briefly, then sleep (futex)
// until it changes. wait_for_at_least returns once `word` >= target (acquire);
// publish stores `value` (release) and wakes a sleeper. A word written by one
// thread and waited on by others: `sleepers` counts those asleep on it.
struct alignas(64) Progress {
    std::atomic<int> word;
    std::atomic<int> sleepers;
};
void wait_for_at_least(Progress& p, int target);
void publish(Progress& p, int value);

}  // namespace fluid_internal
