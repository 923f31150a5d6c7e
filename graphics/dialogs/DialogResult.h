#pragma once

namespace ZEVO::Graphics {

// Results of the suite's modal dialogs, as their callers compare them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

} // namespace ZEVO::Graphics
