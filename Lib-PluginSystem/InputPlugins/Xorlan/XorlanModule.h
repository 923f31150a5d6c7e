#pragma once

#include <string>

namespace ZEVO::Xorlan {

// The folder Xorlan.ini sits in: the folder of the module that holds this code (Xorlan.so, or a
// test program), unless set.
std::string GetXorlanFolder();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetXorlanFolder(const std::string& folder);

// The INI file applied to every document's header.
std::string GetXorlanIniPath();

// Source label of the reader's records.
inline constexpr const char* XorlanSource = ".\\XorlanECGManager";

} // namespace ZEVO::Xorlan
