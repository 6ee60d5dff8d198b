#pragma once
// What the fuzz targets share: a check that aborts (so that libFuzzer keeps
// the input) when the code under test breaks one of its promises.

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <algorithm>

#include "common/uErrors.h"

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #cond);                            \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
