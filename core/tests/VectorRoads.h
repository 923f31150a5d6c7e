#pragma once

#include "core/tests/VectorRoad.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

// A test fixture that runs its tests once on each vector road (see VectorRoad.h):
// "Road/<Suite>.<Test>/<road>". A road whose units the processor lacks is skipped, with the reason.
namespace ZEVO::Core::Testing {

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
