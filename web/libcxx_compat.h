// What the C++20 library of the WebAssembly build (emscripten 3.1.6's libc++
// 13) lacks and the tree uses: std::bit_cast, through the compiler's builtin.
// Every source of that build includes it first (-include, top CMakeLists.txt);
// with a library that has it, it adds nothing.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
