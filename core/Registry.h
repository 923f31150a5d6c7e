#pragma once

#include <cstdint>

namespace ZEVO::Core {

// The hives of the registry. The registry is a file of the user's own,
// "registry.txt" in the configuration folder Zevo/ (see GetAllUsersConfigDir).
enum RegistryRoot : std::int32_t {
    HKEY_CLASSES_ROOT = 0,
    HKEY_CURRENT_USER = 1,
    HKEY_LOCAL_MACHINE = 2,
    HKEY_USERS = 3,
};

// Value types. REG_SZ and REG_EXPAND_SZ data are text (a terminating zero is
// dropped); REG_DWORD data are four bytes, least significant first.
constexpr unsigned long REG_NONE = 0;
constexpr unsigned long REG_SZ = 1;
constexpr unsigned long REG_EXPAND_SZ = 2;
constexpr unsigned long REG_BINARY = 3;
constexpr unsigned long REG_DWORD = 4;
constexpr unsigned long REG_MULTI_SZ = 7;

} // namespace ZEVO::Core
