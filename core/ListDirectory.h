#pragma once

#include <boost/filesystem/path.hpp>

#include <list>
#include <string>

namespace ZEVO::Core {

// Appends to files the full path of every regular file in the folder path (and,
// when recursive, in its sub-folders; symbolic links to folders are not
// followed), sorted by path. A path that names a file appends that file alone.
// The third argument is unused. Throws std::runtime_error "Cannot list '<path>':
// <reason>" when the path does not exist or cannot be read.
void ListDirectoryFull(const std::string& path, std::list<boost::filesystem::path>& files, bool unused,
                       bool recursive);

} // namespace ZEVO::Core
