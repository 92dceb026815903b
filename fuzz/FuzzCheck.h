#pragma once

#include <cstdio>
#include <cstdlib>

// A meaning check of a fuzz target: a broken one stops the run with the rule that broke, and
// libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)
