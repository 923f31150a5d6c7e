#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ZEVO::Xorlan::Testing {

// The good fixtures in tests/data as the writer makes them: name and text.
std::vector<std::pair<std::string, std::string>> XorlanFixtures();

} // namespace ZEVO::Xorlan::Testing
