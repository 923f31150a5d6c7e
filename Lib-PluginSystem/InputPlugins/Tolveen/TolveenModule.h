#pragma once

#include <string>

namespace ZEVO::Tolveen {

// The INI file applied to every document's header: Tolveen.ini in the folder of the module that
// holds this code (Tolveen.so, or a test program), unless another folder is set.
std::string GetTolveenIniPath();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetTolveenFolder(const std::string& folder);

// Source label of the reader's records.
inline constexpr const char* TolveenReaderSource = ".\\TolveenReader";

} // namespace ZEVO::Tolveen
