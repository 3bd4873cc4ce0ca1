// std::bit_cast for a standard library that does not have it yet (the one
// Debian's emscripten ships), from the compiler's own builtin; included
// ahead of fluidcore's sources in the web build only.
#pragma once

#include <bit>
#include <cstdint>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
