#pragma once

#include <fstream>
#include <string>

namespace ZEVO::Beltrane {

// The folder Beltrane.ini sits in: the folder of the module that holds this code (Beltrane.so,
// or a test program), unless set.
std::string GetBeltraneFolder();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetBeltraneFolder(const std::string& folder);

// The INI file applied to every document's header.
std::string GetBeltraneIniPath();

// Opens a regular file for binary reading; false when it is something else or cannot be
// opened. A pipe or a device would block or never end, so it is never opened.
bool OpenRegularFile(const std::string& path, std::ifstream& file);

// Source label of the reader's records.
inline constexpr const char* BeltraneReaderSource = ".\\BeltraneReader";

} // namespace ZEVO::Beltrane
