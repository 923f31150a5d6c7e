#pragma once

#include <string>
#include <vector>

// The fixtures in tests/data, as the writer makes them: one good file per lead layout and one
// file per kind of damage.
namespace ZEVO::Beltrane::Testing {

struct IshneFixture
{
    std::string name;
    std::string bytes;
    bool reads; // whether the recording loads
};

std::vector<IshneFixture> IshneFixtures();

// The real file's excerpt in tests/data and how many seconds it holds.
inline constexpr const char* RealExcerptName = "ishne-12lead-1000hz-first10s.ecg";
inline constexpr int RealExcerptSeconds = 10;

} // namespace ZEVO::Beltrane::Testing
