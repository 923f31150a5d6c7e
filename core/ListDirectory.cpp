/*
 * Gathers the regular files under a path into a vector, sorts them there and only then appends
 * them to the caller's list, so a failure during the walk leaves that list as it was. Standard
 * exceptions leave as one runtime_error that names the path.
 */
#include "core/ListDirectory.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ZEVO::Core {

namespace {

template <typename Iterator>
void Collect(Iterator entries, std::vector<std::filesystem::path>& found)
{
    std::error_code error;
    for (auto entry = entries; entry != Iterator(); entry.increment(error)) {
        if (error)
            break;
        // An entry whose type cannot be read counts as no regular file and is skipped; it does not
        // end the listing.
        std::error_code ignored;
        if (entry->is_regular_file(ignored))
            found.push_back(entry->path());
    }
    // Tested again here because a failed increment can turn the iterator into the end one, which
    // leaves the loop before its own test runs.
    if (error)
        throw std::filesystem::filesystem_error("listing", error);
}

} // namespace

void ListDirectoryFull(const std::string& path, std::list<boost::filesystem::path>& files, bool, bool recursive)
{
    namespace fs = std::filesystem;
    try {
        const fs::path folder = fs::absolute(path);
        if (!fs::is_directory(folder)) {
            if (!fs::exists(folder))
                throw std::runtime_error("No such file or directory");
            files.emplace_back(folder.lexically_normal().string());
            return;
        }
        std::vector<fs::path> found;
        const auto options = fs::directory_options::skip_permission_denied;
        if (recursive)
            Collect(fs::recursive_directory_iterator(folder, options), found);
        else
            Collect(fs::directory_iterator(folder, options), found);
        std::sort(found.begin(), found.end());
        for (const auto& file : found)
            files.emplace_back(file.lexically_normal().string());
    } catch (const std::exception& error) {
        throw std::runtime_error("Cannot list '" + path + "': " + error.what());
    }
}

} // namespace ZEVO::Core
