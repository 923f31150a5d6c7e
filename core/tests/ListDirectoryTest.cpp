/*
 * Builds a small folder tree under a temporary root and checks what ListDirectoryFull adds to one
 * shared list for a flat listing, a recursive one, a single file and a path that does not exist.
 */
#include "core/ListDirectory.h"
#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace ZEVO::Core;

namespace {
std::vector<std::string> Names(const std::list<boost::filesystem::path>& files, const std::string& root)
{
    std::vector<std::string> names;
    // Every path must begin with root; cutting it and the slash after it keeps the temporary
    // folder's own name out of the expectations.
    for (const auto& file : files)
        names.push_back(file.string().substr(root.size() + 1));
    return names;
}
} // namespace

TEST(ListDirectoryFull, ListsFilesSortedAndSubfoldersOnlyWhenRecursive)
{
    CTempFolder root("kerrin-list");
    std::filesystem::create_directories(root.File("sub/deeper"));
    for (const char* name : {"b.so", "a.so", "sub/c.so", "sub/deeper/d.ini"})
        std::ofstream(root.File(name)) << "x";
    // This link leads back to the root, so a walk that followed it would list the same files
    // again; the exact four names expected below rule that out.
    std::filesystem::create_directory_symlink(root.Path(), root.File("sub/loop"));

    std::list<boost::filesystem::path> files;
    ListDirectoryFull(root.Path(), files, false, false);
    EXPECT_EQ(Names(files, root.Path()), (std::vector<std::string>{"a.so", "b.so"}));

    files.clear();
    ListDirectoryFull(root.Path(), files, false, true);
    EXPECT_EQ(Names(files, root.Path()), (std::vector<std::string>{"a.so", "b.so", "sub/c.so", "sub/deeper/d.ini"}));

    // A file lists itself alone, appended after what the list held.
    ListDirectoryFull(root.File("sub/c.so"), files, false, true);
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files.back().string(), root.File("sub/c.so"));

    try {
        ListDirectoryFull(root.File("missing"), files, false, false);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot list '" + root.File("missing") + "': No such file or directory");
    }
}
