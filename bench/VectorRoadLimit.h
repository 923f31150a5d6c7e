#pragma once

// A benchmark run as on a processor with fewer vector units than this one has: the environment's
// BENCH_VECTOR_ROAD names the widest road the routines may take (plain, sse2, ssse3, avx2, avx512f
// or x86_64_v4, the roads of core/tests/VectorRoad.h), so that, say, an AVX2 machine's figures can
// be measured on one with AVX-512. Only the road changes: every road computes the same results,
// which the tests hold each road to. The processes the benchmark starts again inherit it. The C
// library chooses its own roads (memcpy and the like) by the processor; on x86 they are limited
// alike with GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD.
#include "core/VectorDecoding.h"
#include "core/tests/VectorRoad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace BenchVectorRoad {

inline constexpr const char* Variable = "BENCH_VECTOR_ROAD";

// Limits the roads to the one the environment names, for the rest of the program; nothing without
// it. A name that is no road, or a road whose units the processor lacks, ends the program with 1
// and says why: its figures would not be those asked for.
inline bool LimitFromEnvironment()
{
    const char* name = std::getenv(Variable);
    if (!name || !*name)
        return false;
    std::string roads;
    for (const auto& road : ZEVO::Core::Testing::VectorRoads) {
        roads += roads.empty() ? "" : ", ";
        roads += road.name;
        if (std::strcmp(road.name, name) != 0)
            continue;
        // Made before main and ended after it, while no road runs.
        static const ZEVO::Core::ScopedVectorUnits limited(road.units);
        if (!limited.Complete()) {
            std::fprintf(stderr, "%s=%s: this processor lacks units the %s road takes\n", Variable, name, name);
            std::exit(1);
        }
        std::fprintf(stderr, "Vector roads up to %s (%s)\n", name, Variable);
        return true;
    }
    std::fprintf(stderr, "%s=%s names no vector road; the roads: %s\n", Variable, name, roads.c_str());
    std::exit(1);
}

inline const bool Limited = LimitFromEnvironment();

} // namespace BenchVectorRoad
