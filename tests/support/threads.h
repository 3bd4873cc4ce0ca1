// Whether the test binary can start threads: not in the WebAssembly build,
// which is made without threads (a page would need cross-origin isolation
// for them). SKIP_WITHOUT_THREADS() at the top of a test that starts one
// skips it there with that reason, and does nothing elsewhere.
#pragma once

#include <gtest/gtest.h>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SKIP_WITHOUT_THREADS() \
    GTEST_SKIP() << "this test starts a second thread, and this WebAssembly build has none " \
                    "(it is built without -pthread)"
#else
#define SKIP_WITHOUT_THREADS() static_cast<void>(0)
#endif
