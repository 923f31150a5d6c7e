#pragma once

#include "core/VectorDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The roads of the routines that use vector instructions, each named after the widest units it
// takes, and a test fixture that runs its tests once on each road: "Road/<Suite>.<Test>/<road>".
// A road whose units the processor lacks is skipped, with the reason.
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

inline void PrintTo(const VectorRoad& road, std::ostream* out)
{
    *out << road.name;
}

inline std::string VectorRoadName(const testing::TestParamInfo<VectorRoad>& info)
{
    return info.param.name;
}

// While a test runs, VectorUnits::OfProcessor answers the units of its road.
class OnEachVectorRoad : public testing::TestWithParam<VectorRoad>
{
protected:
    void SetUp() override
    {
        m_road.emplace(GetParam().units);
        if (!m_road->Complete())
            GTEST_SKIP() << "this processor lacks units the " << GetParam().name << " road takes";
        const VectorUnits& taken = VectorUnits::OfProcessor();
        ASSERT_TRUE(taken.Within(GetParam().units) && GetParam().units.Within(taken)) << GetParam().name;
        RecordProperty("vector_road", GetParam().name);
    }

    void TearDown() override { m_road.reset(); }

private:
    std::optional<ScopedVectorUnits> m_road;
};

} // namespace ZEVO::Core::Testing

// Runs the TEST_P tests of the suite, a fixture derived from OnEachVectorRoad, on each road, or
// on the roads named.
#define RUN_ON_EACH_VECTOR_ROAD(Suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Road, Suite, testing::ValuesIn(ZEVO::Core::Testing::VectorRoads),                        \
                             ZEVO::Core::Testing::VectorRoadName)
#define RUN_ON_VECTOR_ROADS(Suite, ...)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Road, Suite, testing::ValuesIn(ZEVO::Core::Testing::VectorRoadsNamed({__VA_ARGS__})),    \
                             ZEVO::Core::Testing::VectorRoadName)
