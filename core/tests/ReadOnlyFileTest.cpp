#include "core/CReadOnlyFile.h"

#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ZEVO::Core;

namespace {

std::string Written(const CTempFolder& folder, const std::string& name, const std::string& content)
{
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

} // namespace

TEST(CReadOnlyFile, ReadsInPiecesUpToTheEndAndKeepsTheFirstFileOpened)
{
    CTempFolder folder("kerrin-readonly");
    CReadOnlyFile file;
    ASSERT_TRUE(file.Open(Written(folder, "first.txt", "0123456789")));
    EXPECT_TRUE(file.Open(Written(folder, "second.txt", "abc"))) << "an open file stays the one read";
    std::string read;
    char piece[4];
    for (std::int64_t got; (got = file.Read(piece, sizeof piece)) > 0;)
        read.append(piece, static_cast<std::size_t>(got));
    EXPECT_EQ(read, "0123456789");
    EXPECT_EQ(file.Read(piece, sizeof piece), 0);

    // Seek moves where Read goes on, back or forward; past the end Read finds the end.
    ASSERT_TRUE(file.Seek(6));
    ASSERT_EQ(file.Read(piece, sizeof piece), 4);
    EXPECT_EQ(std::string(piece, 4), "6789");
    ASSERT_TRUE(file.Seek(12));
    EXPECT_EQ(file.Read(piece, sizeof piece), 0);
    EXPECT_FALSE(file.Seek(~std::uint64_t{0})) << "no offset of a file";
    EXPECT_FALSE(CReadOnlyFile().Seek(0)) << "no file open";
}

TEST(CReadOnlyFile, ReadsAtAnOffsetOnlyWhatTheFileHolds)
{
    CTempFolder folder("kerrin-readonly");
    CReadOnlyFile file;
    ASSERT_TRUE(file.Open(Written(folder, "file.txt", "0123456789")));
    struct Case
    {
        std::uint64_t offset;
        std::size_t length;
        bool read;
        std::string bytes;
    };
    for (const Case& c : {Case{0, 10, true, "0123456789"}, Case{3, 4, true, "3456"}, Case{9, 1, true, "9"},
                          Case{10, 0, true, ""}, Case{8, 3, false, "89"}, Case{10, 1, false, ""},
                          Case{~std::uint64_t{0} - 1, 4, false, ""}}) {
        std::string buffer(c.length, '\0');
        EXPECT_EQ(file.ReadAt(c.offset, buffer.data(), c.length), c.read) << c.offset << "+" << c.length;
        if (c.read)
            EXPECT_EQ(buffer, c.bytes);
        else
            EXPECT_EQ(buffer.substr(0, c.bytes.size()), c.bytes);
    }
    char first = 0;
    EXPECT_EQ(file.Read(&first, 1), 1) << "reads at an offset leave the position alone";
    EXPECT_EQ(first, '0');
}

TEST(CReadOnlyFile, MissingFilesAndFoldersGiveFailures)
{
    CTempFolder folder("kerrin-readonly");
    char byte = 0;
    CReadOnlyFile missing;
    EXPECT_FALSE(missing.Open(folder.File("missing.txt")));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Read(&byte, 1), -1);
    EXPECT_FALSE(missing.ReadAt(0, &byte, 1));

    CReadOnlyFile folderFile;
    if (folderFile.Open(folder.Path())) {
        EXPECT_EQ(folderFile.Read(&byte, 1), -1);
        EXPECT_FALSE(folderFile.ReadAt(0, &byte, 1));
    }
}
