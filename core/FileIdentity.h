#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace ZEVO::Core {

// What tells one file or folder from every other on the machine, whatever name leads to it.
struct CFileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    auto operator<=>(const CFileIdentity&) const = default;
};

// The identity of what path leads to, symbolic links followed; nothing when it leads nowhere
// (missing, a dangling link, a loop of links, no permission to look).
std::optional<CFileIdentity> FileIdentityOf(const std::string& path);

} // namespace ZEVO::Core
