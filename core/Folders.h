#pragma once

#include <string>

namespace ZEVO::Core {

// folder := the folder of the loaded module whose file name (or full path) is
// moduleFileName, or of the running program when it is null; never with a
// trailing separator. Throws std::runtime_error when no such module is loaded.
void GetModuleDir(const char* moduleFileName, std::string& folder);

// folder := the folder of the loaded module that holds the given code or data
// address (use the address of a function of the module itself).
void GetModuleDirOfAddress(const void* address, std::string& folder);

// folder := the user's configuration folder ($XDG_CONFIG_HOME, by default
// ~/.config) followed by "/" and relativeName (kept as given, e.g. "Zevo/Suite/").
// The folder is created (mode 0700) when missing. Throws std::runtime_error
// when no home folder is known.
void GetAllUsersConfigDir(std::string& folder, const std::string& relativeName);

// folder := the user's state folder ($XDG_STATE_HOME, by default ~/.local/state)
// followed by "/" and relativeName, created as GetAllUsersConfigDir creates its
// folder. Throws std::runtime_error when no home folder is known or a level
// cannot be created.
void GetUserStateDir(std::string& folder, const std::string& relativeName);

} // namespace ZEVO::Core
