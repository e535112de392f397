#pragma once

#include <cstdio>

/// Stops the fuzz run on a broken invariant: prints the condition and where it failed, then
/// traps, which libFuzzer reports as a crash together with the input that caused it.
#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                                 \
        }                                                                                     \
    } while (false)
