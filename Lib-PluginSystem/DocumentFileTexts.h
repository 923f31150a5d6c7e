#pragma once

#include <string>

// What is said of a document's file that no longer gives the recording the document shows: the
// texts an open or a load fails with, which the pages then show in the recording's place. The
// readers' frame, which does not link the kernel, builds these too.
namespace ZEVO::PluginSystem {

// "The file '<path>' has changed since it was opened; open it again."
std::string ChangedFileText(const std::string& path);
// "The file '<path>' no longer exists."
std::string MissingFileText(const std::string& path);
// "The file '<path>' cannot be read: <reason>." for a file this user may not open, with the system's
// reason ("Permission denied").
std::string UnreadableFileText(const std::string& path, const std::string& reason);

} // namespace ZEVO::PluginSystem
