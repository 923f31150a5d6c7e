#pragma once

#include <functional>

namespace ZEVO {

// Reports progress of a load as (steps done, steps in total); may be empty.
using ProgressFunction = std::function<void(int done, int total)>;

} // namespace ZEVO
