// Naming the running storm when a sanitizer ends the process: AddressSanitizer
// through its death callback; UndefinedBehaviorSanitizer, which leaves through
// a runtime of its own, is made to abort, and the abort handler names it.
#include "tests/support/storm.h"

#include <csignal>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_STORM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_STORM_SANITIZED 1
#endif
#endif

namespace {
StormLog* running_storm = nullptr;
}  // namespace

#if defined(VANDREL_STORM_SANITIZED)
#include <sanitizer/common_interface_defs.h>

extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }

namespace {

void name_running_storm() {
    if (running_storm == nullptr) return;
    std::fprintf(stderr, "input storm stopped: %s, seed %u, event %ld\n", running_storm->program,
                 running_storm->seed, running_storm->events - 1);
}

void name_running_storm_on_abort(int) {
    name_running_storm();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

}  // namespace
#endif

void begin_storm(StormLog* log, const char* program) {
    log->program = program;
    log->seed = static_cast<unsigned>(storm_setting("VANDREL_STORM_SEED", STORM_DEFAULT_SEED));
    log->events = 0;
    running_storm = log;
#if defined(VANDREL_STORM_SANITIZED)
    __sanitizer_set_death_callback(name_running_storm);
    std::signal(SIGABRT, name_running_storm_on_abort);
#endif
}

void end_storm() {
    running_storm = nullptr;
#if defined(VANDREL_STORM_SANITIZED)
    std::signal(SIGABRT, SIG_DFL);
#endif
}
