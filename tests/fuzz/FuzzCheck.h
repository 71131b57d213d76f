#pragma once

#include <cstdio>
#include <cstdlib>

// A property that every input must keep. A broken one aborts, which both the fuzzer and
// the seed runner report as a crash with the input that caused it.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
