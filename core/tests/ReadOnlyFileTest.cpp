#include "core/CReadOnlyFile.h"

#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// What a look through the file saw: the text of each piece with the piece's place ("F" first,
// "L" last, "E" the file ends after it), and the pattern's offset in the file, when it was found.
struct ReadOnlyFileLookRecord
{
    std::vector<std::string> pieces;
    std::int64_t found = -1;
    CReadOnlyFile::Looked looked;
};

ReadOnlyFileLookRecord LookFor(const std::string& path, const std::string& pattern,
                               const CReadOnlyFile::PieceSizes& sizes)
{
    ReadOnlyFileLookRecord record;
    CReadOnlyFile file;
    if (!file.Open(path))
        return record;
    std::uint64_t passed = 0; // the file's bytes before the text of the piece looked at
    record.looked = file.LookThrough(
        sizes, [&](std::string_view text, const CReadOnlyFile::Piece& piece, std::size_t& kept) {
            record.pieces.push_back(std::string(text) + "|" + (piece.first ? "F" : "") + (piece.last ? "L" : "") +
                                    (piece.fileEnds ? "E" : ""));
            if (const std::size_t at = text.find(pattern); at != std::string_view::npos) {
                record.found = static_cast<std::int64_t>(passed + at);
                return true;
            }
            kept = pattern.size() - 1;
            passed += text.size() - std::min(text.size(), kept);
            return false;
        });
    return record;
}

} // namespace

TEST(CReadOnlyFile, LooksThroughPiecesKeepingTheBytesAPatternCutOffNeeds)
{
    CTempFolder folder("kerrin-readonly");
    struct Case
    {
        const char* what;
        std::string content;
        std::size_t first, piece;
        std::uint64_t most;
        bool askEnd;
        std::vector<std::string> pieces;
        std::int64_t found;
        std::uint64_t read;
    };
    constexpr std::uint64_t All = ~std::uint64_t{0};
    const Case cases[] = {
        {"no pattern", "abcPKxyz", 4, 4, All, false, {"abcP|F", "bcPKxyz|", "xyz|LE"}, -1, 8},
        {"found across the pieces' end", "abcPK\x05\x06z", 4, 4, All, false, {"abcP|F", "bcPK\x05\x06z|"}, 3, 8},
        // A file of whole pieces: the last look has the kept bytes alone, and the file's end.
        {"whole pieces", "abcdefgh", 4, 4, All, false, {"abcd|F", "bcdefgh|", "fgh|LE"}, -1, 8},
        {"an empty file", "", 4, 4, All, false, {"|FLE"}, -1, 0},
        {"a small first piece", "abcdefghij", 2, 8, All, false, {"ab|F", "abcdefghij|", "hij|LE"}, -1, 10},
        // The most bytes looked at: whether the file goes on is known only when asked.
        {"most, not asked", "abcdefgh", 4, 4, 6, false, {"abcd|F", "bcdef|L"}, -1, 6},
        {"most, the file goes on", "abcdefgh", 4, 4, 6, true, {"abcd|F", "bcdef|L"}, -1, 6},
        {"most, the file ends there", "abcdef", 4, 4, 6, true, {"abcd|F", "bcdef|LE"}, -1, 6},
        {"a most of nothing", "abcdef", 4, 4, 0, true, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CReadOnlyFile::PieceSizes sizes;
        sizes.first = c.first;
        sizes.piece = c.piece;
        sizes.mostKept = 3;
        sizes.most = c.most;
        sizes.askEnd = c.askEnd;
        const ReadOnlyFileLookRecord record = LookFor(Written(folder, "looked.bin", c.content), "PK\x05\x06", sizes);
        EXPECT_EQ(record.pieces, c.pieces);
        EXPECT_EQ(record.found, c.found);
        EXPECT_EQ(record.looked.settled, c.found >= 0);
        EXPECT_FALSE(record.looked.failed);
        EXPECT_EQ(record.looked.read, c.read);
    }
}

TEST(CReadOnlyFile, LookingThroughAFolderFailsWithoutALook)
{
    CTempFolder folder("kerrin-readonly");
    CReadOnlyFile file;
    ASSERT_TRUE(file.Open(folder.Path()));
    bool looked = false;
    const CReadOnlyFile::Looked result =
        file.LookThrough({}, [&looked](std::string_view, const CReadOnlyFile::Piece&, std::size_t&) {
            looked = true;
            return false;
        });
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(looked);
}

// Pieces of many pages (whose buffer is mapped before the first read), looked through from where
// Read stands: each look sees exactly the file's bytes from there, whether the file ends inside the
// first piece, at its end or far after it.
TEST(CReadOnlyFile, LooksThroughPiecesOfManyPagesFromThePositionOfRead)
{
    CTempFolder folder("kerrin-readonly");
    constexpr std::size_t First = 64 * 1024;
    for (const std::size_t length : {std::size_t{100}, First - 1, First + 500, First + 500 + 3 * First + 7}) {
        SCOPED_TRACE(length);
        std::string content(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            content[i] = static_cast<char>('a' + i * 7 % 26);
        const std::string path = Written(folder, "many_pages.bin", content);
        for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{500}}) {
            CReadOnlyFile file;
            ASSERT_TRUE(file.Open(path));
            ASSERT_TRUE(file.Seek(from));
            CReadOnlyFile::PieceSizes sizes;
            sizes.first = First;
            sizes.piece = First;
            std::string seen;
            const CReadOnlyFile::Looked looked =
                file.LookThrough(sizes, [&seen](std::string_view text, const CReadOnlyFile::Piece&, std::size_t&) {
                    seen.append(text);
                    return false;
                });
            EXPECT_FALSE(looked.failed);
            EXPECT_EQ(looked.read, length > from ? length - from : 0);
            EXPECT_EQ(seen, length > from ? content.substr(from) : std::string());
        }
    }
}
