#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Harnel {

// The folder the reader's files sit in (Harnel.ini and the vocabulary stores): the folder of
// the module that holds this code (Harnel.so, or a test program), unless set.
std::string GetHarnelFolder();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetHarnelFolder(const std::string& folder);

// The INI file applied to every document's header.
std::string GetHarnelIniPath();

// Empty when path names a regular file; otherwise the reason it is not read. Pipes and devices
// would block or never end, so only regular files reach the XML reader. size, when given, is set
// to the file's size in bytes from the same look at the file.
std::string CheckRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// Source label of the reader's records.
inline constexpr const char* FdaReaderSource = ".\\FDAReader";

} // namespace ZEVO::Harnel
