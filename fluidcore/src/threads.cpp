// The per-thread thread count, the calling thread's pool of workers behind
// run_parts, and the waits on a word that the pool and the relaxation's
// pipeline share.
//
// The pool is one allocation per owning thread, made the first time it needs
// a worker: the workers' records for FLUID_MAX_THREADS, so that growing
// never moves a record a worker is using. Workers are POSIX threads, which
// keep the C++ exception runtime out of the library (std::thread would bring
// it in). Worker w waits on its own word `go` for a new job number; the
// owner writes the job (routine, context, parts), raises `go` of workers
// 1..parts-1 only, runs part 0, and waits for `done` to reach the count of
// workers it woke. A wait spins briefly and then sleeps on a futex; the one
// who changes the word wakes it only where someone sleeps there.
#include "threads.h"

#include "fluid_internal.h"

#if !defined(__EMSCRIPTEN__)
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>
#endif

namespace fluid_internal {
namespace {

thread_local int thread_count = 1;
thread_local bool every_thread = false;

#if !defined(__EMSCRIPTEN__)
// One per processor the affinity mask allows, at least 1.
int processors_allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count < 1 ? 1 : count;
}
#endif

}  // namespace

int threads_in_force() { return thread_count; }

bool every_thread_forced() { return every_thread; }

void fluid_use_every_thread(bool on) { every_thread = on; }

#if defined(__EMSCRIPTEN__)

// No threads: every part on the calling thread (the count is always 1).
void run_parts(int parts, PartRoutine work, void* context) {
    for (int part = 0; part < parts; part++) work(context, part, parts);
}
int parts_at_once(int) { return 1; }
void reserve_workers() {}
void end_workers() {}
void wait_for_at_least(Progress& p, int target) {
    while (p.word.load(std::memory_order_acquire) < target) {
    }
}
void publish(Progress& p, int value) { p.word.store(value, std::memory_order_release); }

#else

namespace {

// Pauses of a wait before it sleeps: about 100 microseconds here (AMD EPYC,
// a pause measured 24 ns), so that a worker between two steps of a cycle,
// or a sweep waiting on the one before, does not sleep, and an idle pool
// stops using the processor soon after.
constexpr int SPIN = 4000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void futex_wait(std::atomic<int>* word, int expected) {
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}
void futex_wake(std::atomic<int>* word) {
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
}

// Returns the first value of `word` for which done(value) holds (read with
// acquire). The sleeper counts itself in `sleepers` before it looks at the
// word once more and sleeps on it; the writer stores the word and then
// reads `sleepers` (both sequentially consistent), so one of the two sees
// the other's write: the sleeper finds the new value, or the writer wakes it
// (and the futex does not sleep on a word that no longer holds `seen`).
template <class Done>
int wait_until(std::atomic<int>& word, std::atomic<int>& sleepers, Done done) {
    for (int spin = 0; spin < SPIN; spin++) {
        const int value = word.load(std::memory_order_acquire);
        if (done(value)) return value;
        pause();
    }
    for (;;) {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        const int seen = word.load(std::memory_order_seq_cst);
        if (!done(seen)) futex_wait(&word, seen);
        sleepers.fetch_sub(1, std::memory_order_relaxed);
        const int value = word.load(std::memory_order_acquire);
        if (done(value)) return value;
    }
}

void wake_sleepers(std::atomic<int>& word, std::atomic<int>& sleepers) {
    if (sleepers.load(std::memory_order_seq_cst) > 0) futex_wake(&word);
}

struct Pool;

struct alignas(64) Worker {
    std::atomic<int> go;  // the job number it is to run; raised by the owner
    std::atomic<int> sleepers;
    Pool* pool;
    int index;
    int started_after;  // the owner's last job when it was started: not its to run
    pthread_t thread;
};

struct Pool {
    // The job: written by the owner before it raises the workers' `go`.
    PartRoutine work;
    void* context;
    int parts;
    int job;   // the last job number
    bool stop;  // set with the last job number: the workers return
    int started;  // workers 1..started run
    Progress done;  // workers that have finished the job
    Worker workers[FLUID_MAX_THREADS];  // [0] unused: part 0 is the owner's
};

thread_local Pool* pool_of_thread = nullptr;

// Ends a thread's pool when the thread ends (the main thread's goes with the
// process).
pthread_key_t pool_key;
pthread_once_t pool_key_once = PTHREAD_ONCE_INIT;
void end_pool(Pool* pool);
void end_pool_at_exit(void* pool) { end_pool(static_cast<Pool*>(pool)); }
void make_pool_key() { pthread_key_create(&pool_key, end_pool_at_exit); }

void* worker_main(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    Pool& pool = *w.pool;
    int seen = w.started_after;
    for (;;) {
        seen = wait_until(w.go, w.sleepers, [seen](int value) { return value != seen; });
        if (pool.stop) return nullptr;
        pool.work(pool.context, w.index, pool.parts);
        pool.done.word.fetch_add(1, std::memory_order_seq_cst);
        wake_sleepers(pool.done.word, pool.done.sleepers);
    }
}

// Starts workers up to `count` (at most FLUID_MAX_THREADS - 1); stops at the
// first the system refuses. Signals stay with the program's own threads:
// the workers start with every signal blocked.
void start_workers(Pool& pool, int count) {
    if (count > FLUID_MAX_THREADS - 1) count = FLUID_MAX_THREADS - 1;
    if (pool.started >= count) return;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    while (pool.started < count) {
        Worker& w = pool.workers[pool.started + 1];
        w.pool = &pool;
        w.index = pool.started + 1;
        w.started_after = pool.job;
        w.go.store(pool.job, std::memory_order_relaxed);
        w.sleepers.store(0, std::memory_order_relaxed);
        if (pthread_create(&w.thread, nullptr, worker_main, &w) != 0) break;
        pool.started++;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The calling thread's pool with workers for `parts` parts, made or grown
// now; null where its memory could not be had.
Pool* pool_for(int parts) {
    Pool* pool = pool_of_thread;
    if (pool == nullptr) {
        void* memory = std::aligned_alloc(alignof(Pool), sizeof(Pool));
        if (memory == nullptr) return nullptr;
        pool = new (memory) Pool{};
        pthread_once(&pool_key_once, make_pool_key);
        pthread_setspecific(pool_key, pool);
        pool_of_thread = pool;
    }
    start_workers(*pool, parts - 1);
    return pool;
}

void end_pool(Pool* pool) {
    if (pool == nullptr) return;
    pool->stop = true;
    pool->job++;
    for (int w = 1; w <= pool->started; w++) {
        pool->workers[w].go.store(pool->job, std::memory_order_seq_cst);
        wake_sleepers(pool->workers[w].go, pool->workers[w].sleepers);
    }
    for (int w = 1; w <= pool->started; w++) pthread_join(pool->workers[w].thread, nullptr);
    pool->~Pool();
    std::free(pool);
}

}  // namespace

void run_parts(int parts, PartRoutine work, void* context) {
    if (parts <= 1) {
        work(context, 0, 1);
        return;
    }
    Pool* pool = pool_for(parts);
    const int at_once = pool == nullptr ? 1 : parts - 1 < pool->started ? parts : pool->started + 1;
    if (at_once > 1) {
        pool->work = work, pool->context = context, pool->parts = parts;
        pool->done.word.store(0, std::memory_order_relaxed);
        pool->job++;
        for (int w = 1; w < at_once; w++) {
            pool->workers[w].go.store(pool->job, std::memory_order_seq_cst);
            wake_sleepers(pool->workers[w].go, pool->workers[w].sleepers);
        }
    }
    work(context, 0, parts);
    for (int part = at_once; part < parts; part++) work(context, part, parts);
    if (at_once > 1)
        wait_until(pool->done.word, pool->done.sleepers,
                   [at_once](int value) { return value >= at_once - 1; });
}

int parts_at_once(int parts) {
    if (parts <= 1) return 1;
    Pool* pool = pool_for(parts);
    if (pool == nullptr) return 1;
    return parts - 1 < pool->started ? parts : pool->started + 1;
}

void reserve_workers() {
    if (thread_count > 1) pool_for(thread_count);
}

void end_workers() {
    Pool* pool = pool_of_thread;
    if (pool == nullptr) return;
    pthread_setspecific(pool_key, nullptr);
    pool_of_thread = nullptr;
    end_pool(pool);
}

void wait_for_at_least(Progress& p, int target) {
    wait_until(p.word, p.sleepers, [target](int value) { return value >= target; });
}

void publish(Progress& p, int value) {
    p.word.store(value, std::memory_order_seq_cst);
    wake_sleepers(p.word, p.sleepers);
}

#endif  // __EMSCRIPTEN__

}  // namespace fluid_internal

using namespace fluid_internal;

int fluid_set_threads(int n) {
#if defined(__EMSCRIPTEN__)
    (void)n;
    return 1;
#else
    if (n < 0) return thread_count;
    int count = n == 0 ? processors_allowed() : n;
    if (count > FLUID_MAX_THREADS) count = FLUID_MAX_THREADS;
    thread_count = count;
    return thread_count;
#endif
}

int fluid_threads() { return thread_count; }
