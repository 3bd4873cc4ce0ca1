// Random test fields of the right size, and a bit-exact comparison, for the
// solver's tests and every program's.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fluidcore/fluidcore.h"

// A field filled with uniform values in [-scale, scale].
inline std::vector<float> random_field(int N, std::mt19937& rng, float scale = 1.0f) {
    std::uniform_real_distribution<float> value(-scale, scale);
    std::vector<float> f(field_cells(N));
    for (float& x : f) x = value(rng);
    return f;
}

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Index of the first element whose bits differ, or -1.
inline int first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0) return static_cast<int>(k);
    return -1;
}

// "same", or where the first difference is and its two values.
inline std::string describe_difference(const std::vector<float>& got,
                                       const std::vector<float>& want) {
    const int k = first_difference(got, want);
    if (k < 0) return "same";
    return "first difference at element " + std::to_string(k) + ": " + std::to_string(got[k]) +
           " vs " + std::to_string(want[k]);
}

// A GoogleTest expectation that two fields have the same bits, saying what
// was compared and where they first differ.
#define EXPECT_SAME_BITS(got, want, what) \
    EXPECT_TRUE(same_bits(got, want)) << (what) << ": " << describe_difference(got, want)
