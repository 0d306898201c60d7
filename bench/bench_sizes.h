#pragma once

#include <benchmark/benchmark.h>

// The diary sizes every size-dependent benchmark runs at.
inline void EntrySizes(benchmark::internal::Benchmark* b) {
    b->Arg(512)->Arg(5000)->Arg(50000)->Arg(200000);
}
