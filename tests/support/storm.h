// What the input storms share: the length and seed of a run, and a record of
// where a storm is, so that any failure can name the seed and the event.
//
// A storm is a few thousand events by default. Two environment variables
// change a run without rebuilding:
//   VANDREL_STORM_EVENTS=n   events per storm (default STORM_DEFAULT_EVENTS)
//   VANDREL_STORM_SEED=n     the seed (default STORM_DEFAULT_SEED)
// A failed check names the seed, the index of the event just applied and the
// last few events. In a sanitizer build the program, seed and event are also
// printed when the sanitizer stops the process, so a fault it finds can be
// replayed.
// Recording an event allocates nothing. Single-threaded, like the programs.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

constexpr unsigned STORM_DEFAULT_SEED = 20261221;
constexpr long STORM_DEFAULT_EVENTS = 3000;

inline long storm_setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtol(text, nullptr, 10);
}

// One event as applied: its kind's name and up to four numbers.
struct StormEvent {
    const char* kind = "";
    int a = 0, b = 0, c = 0, d = 0;
};

struct StormLog {
    static constexpr int RECENT = 8;
    const char* program = "";
    unsigned seed = 0;
    long events = 0;  // applied so far
    StormEvent recent[RECENT];

    void record(const StormEvent& e) {
        recent[events % RECENT] = e;
        ++events;
    }
    // "seed S, event I" and the last events, oldest first.
    std::string where() const {
        std::ostringstream out;
        out << program << " storm, seed " << seed << ", event " << events - 1 << "; last events:";
        const long first = events > RECENT ? events - RECENT : 0;
        for (long k = first; k < events; ++k) {
            const StormEvent& e = recent[k % RECENT];
            out << "\n  #" << k << " " << e.kind << "(" << e.a << ", " << e.b << ", " << e.c << ", "
                << e.d << ")";
        }
        return out.str();
    }
};

// The storm running now, named when a sanitizer stops the process
// (storm.cpp). begin_storm takes the seed from the environment; end_storm
// forgets the storm.
void begin_storm(StormLog* log, const char* program);
void end_storm();

// Uniform in lo..hi, both included.
inline int uniform(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// One of the values of a table.
template <typename T, std::size_t n>
T one_of(std::mt19937& rng, const T (&values)[n]) {
    return values[uniform(rng, 0, static_cast<int>(n) - 1)];
}

// Values at and near the ends of the int range, and where float loses units.
inline int extreme_int(std::mt19937& rng) {
    static constexpr int EXTREMES[] = {
        INT_MIN, INT_MIN + 1,   INT_MIN + 4, -(1 << 30),  -(1 << 24),  -1000000, 1000000,
        1 << 24, (1 << 24) + 1, 1 << 30,     INT_MAX - 4, INT_MAX - 1, INT_MAX};
    return one_of(rng, EXTREMES);
}

// A pixel coordinate for a window extent: mostly inside, often at an edge or
// far outside in either direction, sometimes anywhere in the int range.
inline int storm_coordinate(std::mt19937& rng, int extent) {
    const int e = extent > 0 && extent < (1 << 24) ? extent : 512;
    switch (uniform(rng, 0, 9)) {
        case 0:
        case 1:
        case 2: return uniform(rng, 0, e - 1);
        case 3: return one_of(rng, {-2, -1, 0, 1}) + (uniform(rng, 0, 1) == 0 ? 0 : e - 1);
        case 4: return uniform(rng, -10 * e, -1);
        case 5: return uniform(rng, e, 10 * e);
        case 6: return uniform(rng, -100000000, 100000000);
        case 7: return extreme_int(rng);
        default: return uniform(rng, INT_MIN, INT_MAX);
    }
}

// A wide value held within the int range.
inline int saturated(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
