#pragma once

#include "core/Registry.h"

#include <map>
#include <string>

namespace ZEVO::Core::RegistryFile {

// ASCII letter case does not count in key paths and value names.
struct NoCaseLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Value
{
    unsigned long type = REG_NONE;
    std::string data;
};

using Values = std::map<std::string, Value, NoCaseLess>;
// Keys by full name: hive name, "\" and the key path without outer backslashes.
using Keys = std::map<std::string, Values, NoCaseLess>;

std::string KeyName(RegistryRoot root, const std::string& subKey);

// The registry file; created on first write.
std::string Path();

// The keys of the file; an unreadable or missing file holds none, and broken
// lines are skipped.
Keys Load();

// Runs change on the file's keys and writes the result, under an exclusive
// lock against other writers, through a temporary file renamed over the old one.
template <typename Change>
void Update(Change change);
void Save(const Keys& keys); // with the lock held

// An exclusive lock on the registry for its lifetime.
class CWriteLock
{
public:
    CWriteLock();
    ~CWriteLock();
    CWriteLock(const CWriteLock&) = delete;
    CWriteLock& operator=(const CWriteLock&) = delete;

private:
    int m_fd;
};

template <typename Change>
void Update(Change change)
{
    CWriteLock lock;
    Keys keys = Load();
    change(keys);
    Save(keys);
}

} // namespace ZEVO::Core::RegistryFile
