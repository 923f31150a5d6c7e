#pragma once

#include "core/VectorDecoding.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

// The roads of the routines that use vector instructions, each named after the widest units it
// takes: what the tests run on in turn (VectorRoads.h), and what a benchmark may be limited to.
namespace ZEVO::Core::Testing {

struct VectorRoad {
    const char* name;
    VectorUnits units;
};

inline constexpr VectorRoad VectorRoads[] = {
    {"plain", {}},
    {"sse2", {.sse2 = true}},
    {"ssse3", {.sse2 = true, .shuffles = true}},
    {"avx2", {.sse2 = true, .shuffles = true, .avx2 = true}},
    {"avx512f", {.sse2 = true, .shuffles = true, .avx2 = true, .avx512f = true}},
    {"x86_64_v4", {.sse2 = true, .shuffles = true, .avx2 = true, .avx512f = true, .x86_64_v4 = true}},
};

// The roads of those names, for routines whose roads differ at fewer units.
inline std::vector<VectorRoad> VectorRoadsNamed(std::initializer_list<std::string_view> names)
{
    std::vector<VectorRoad> roads;
    for (const VectorRoad& road : VectorRoads)
        if (std::find(names.begin(), names.end(), road.name) != names.end())
            roads.push_back(road);
    return roads;
}

} // namespace ZEVO::Core::Testing
