/*
 * Checks that what CSerializer writes comes back equal and in order through CDeserializer, and
 * that failed saves and damaged input end in a known error text. Each test works in its own
 * CTempFolder, saves with a serializer that is closed or destroyed before the file is looked at,
 * then compares the raw bytes, the number of directory entries or the values read back. Cases that
 * need a bound on file size or memory run through the ZEVO::Testing helpers, and their result
 * comes back as a string. Several tests share SETTINGS, and the cutting and forging ones depend on
 * its exact values.
 */
#include "core/CDeserializer.h"
#include "core/CSerializer.h"
#include "core/TempFiles.h"
#include "core/FileSystem.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/TestEnvironment.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ZEVO::Core;

namespace {

// Mixes a number, a text, a list and a map, so one item exercises each of these archive forms.
struct CGridSettings
{
    int m_lineWidth = 0;
    std::string m_colour;
    std::vector<double> m_spacings;
    std::map<std::string, int> m_kinds;

    template <typename Archive>
    void serialize(Archive& archive, unsigned int)
    {
        // One function serves both saving and loading, so this order is also the order in the
        // file; the tests that cut or forge the file rely on it.
        archive& BOOST_SERIALIZATION_NVP(m_lineWidth) & BOOST_SERIALIZATION_NVP(m_colour)
            & BOOST_SERIALIZATION_NVP(m_spacings) & BOOST_SERIALIZATION_NVP(m_kinds);
    }
    // Memberwise comparison, doubles included: a round trip must give back exactly the same
    // values.
    bool operator==(const CGridSettings&) const = default;
};

// Stands for an item whose own serialization fails after earlier items were already accepted.
struct CFailingItem
{
    template <typename Archive>
    void serialize(Archive&, unsigned int)
    {
        throw std::runtime_error("disk full");
    }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A missing file and an empty one both give an empty string here, so callers compare with
    // known content instead of testing for emptiness.
    content << in.rdbuf();
    return content.str();
}

size_t FilesIn(const std::string& folder)
{
    // The empty braces become a default-constructed iterator, which marks the end. Subfolders
    // count as entries, but their contents do not.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The text holds a space, quotes and a line break, which a format split at blanks would garble,
// and 1e-300 would be lost in fixed notation. The text is 24 characters long and there are 3
// spacings; the forging test searches the file for these two numbers.
const CGridSettings SETTINGS{2, "pink \"light\"\nsecond line", {0.04, 0.2, 1e-300}, {{"P", 1}, {"QRS", 2}}};

} // namespace

TEST(CSerializer, WrittenItemsAreReadBackInOrder)
{
    CTempFolder folder("kerrin-archive");
    const std::string path = folder.File("Graphicpage.txt");
    {
        CSerializer<1> out(path);
        out.Serialize("Grid", SETTINGS);
        out.Serialize("Count", 7);
        out.Close();
    }
    EXPECT_NE(ReadFile(path).find("serialization::archive"), std::string::npos);
    // One entry means that Close left nothing beside the target file.
    EXPECT_EQ(FilesIn(folder.Path()), 1u);

    CDeserializer<1> in(path);
    CGridSettings grid;
    int count = 0;
    in.Deserialize("Grid", grid);
    in.Deserialize("Count", count);
    EXPECT_EQ(grid, SETTINGS);
    EXPECT_EQ(count, 7);
    // Both items are used up, so a further read must throw instead of leaving count quietly
    // unchanged.
    EXPECT_THROW(in.Deserialize("Past the end", count), std::runtime_error);
}

TEST(CSerializer, DestroyingAnUnclosedSerializerKeepsWhatWasWritten)
{
    CTempFolder folder("kerrin-archive");
    const std::string path = folder.File("state.txt");
    // The unnamed serializer is destroyed at the end of this statement, so the file is complete
    // before the next lines open it.
    CSerializer<1>(path).Serialize("Count", 3);
    int count = 0;
    CDeserializer<1>(path).Deserialize("Count", count);
    EXPECT_EQ(count, 3);
}

TEST(CSerializer, AFailedOrAbandonedSaveLeavesTheOldFile)
{
    CTempFolder folder("kerrin-archive");
    const std::string path = folder.File("state.txt");
    CSerializer<1>(path).Serialize("Grid", SETTINGS);
    const std::string old = ReadFile(path);

    // The exception leaves the lambda while the serializer is alive, so its destructor runs during
    // unwinding. It must then drop the Count already written, unlike the plain destruction in the
    // test above, which keeps it.
    EXPECT_EQ(ErrorOf([&] {
                  CSerializer<1> out(path);
                  out.Serialize("Count", 1);
                  out.Serialize("Broken", CFailingItem());
              }),
              "Error in serialization: disk full");
    // Here no item fails: the serializer can learn that the save was abandoned only from the
    // exception passing through its scope.
    EXPECT_EQ(ErrorOf([&] {
                  CSerializer<1> out(path);
                  out.Serialize("Count", 1);
                  throw std::runtime_error("caller gave up");
              }),
              "caller gave up");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

// A full disk (here a bound on the size of written files): whether the write fails while an item
// is written or only when the file is closed, and whether the serializer is closed or only
// destroyed, the save fails with a runtime error that says so, the old file stays as it was and
// no temporary file is left.
TEST(CSerializer, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    CTempFolder folder("kerrin-full");
    const std::string path = folder.File("Vireltra.txt");
    CSerializer<1>(path).Serialize("Grid", SETTINGS);
    const std::string old = ReadFile(path);
    struct Case
    {
        const char* name;
        std::size_t itemBytes; // more than the stream's buffer: the write fails inside the item
        bool close;
        std::string outcome;
    };
    // The error names the file and the system's reason.
    const std::string notWritten =
        "Error in serialization: " + path + ": the file could not be written (" + std::strerror(EFBIG) + ")";
    // 16 bytes stay in the stream's buffer until the end, while 1 << 20 (1048576) bytes overflow
    // it during Serialize.
    const Case cases[] = {
        {"fails when closed", 16, true, notWritten},
        // A destructor never throws: the failure is only traced.
        {"fails when destroyed", 16, false, "written"},
        {"fails inside an item, then closed", 1 << 20, true, notWritten},
        {"fails inside an item, then destroyed", 1 << 20, false, "written"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Less than the archive's header: nothing can be written.
        const std::string outcome = ZEVO::Testing::RunUnderFileSizeLimit(16, [&] {
            try {
                CSerializer<1> out(path);
                // Even the large item must return normally from here: the case that is never
                // closed expects "written", so the error is held back until Close.
                out.Serialize("Text", std::string(test.itemBytes, 'x'));
                if (test.close)
                    out.Close();
                return std::string("written");
            } catch (const std::runtime_error& error) {
                return std::string(error.what());
            }
        });
        EXPECT_EQ(outcome, test.outcome);
        // No case may replace the file, so every case starts from the same old content.
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
}

TEST(CDeserializer, BrokenFilesFailWithTheArchiveText)
{
    CTempFolder folder("kerrin-archive");
    EXPECT_EQ(ErrorOf([&] { CDeserializer<1> in(folder.File("missing.txt")); }),
              "Cannot open file '" + folder.File("missing.txt") + "': No such file or directory");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the system's reason is left unchecked.
    EXPECT_EQ(ErrorOf([&] { CSerializer<1> out(folder.File("no/folder.txt")); }).rfind("Cannot open file '", 0), 0u);

    std::ofstream(folder.File("not_archive.txt")) << "this is not an archive";
    int value = 0;
    EXPECT_EQ(ErrorOf([&] { CDeserializer<1>(folder.File("not_archive.txt")).Deserialize("x", value); }),
              "Error in deserialization: input stream error");
    // The signature has the right length, 22, and differs only in case, so it is read without a
    // stream error and fails in the comparison.
    std::ofstream(folder.File("other_signature.txt")) << "22 serialization::ARCHIVE 19 0 0 5";
    EXPECT_EQ(ErrorOf([&] { CDeserializer<1>(folder.File("other_signature.txt")).Deserialize("x", value); }),
              "Error in deserialization: invalid signature");

    const std::string path = folder.File("cut.txt");
    CSerializer<1>(path).Serialize("Grid", SETTINGS);
    const std::string whole = ReadFile(path);
    // Stops at size() - 2, leaving out the cut that drops only the final byte. The last value
    // saved is the single digit 2 of "QRS"; a longer number there could be cut to a shorter valid
    // one, and that prefix would load without error.
    for (size_t length = 0; length < whole.size() - 1; ++length) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
        CGridSettings grid;
        EXPECT_EQ(ErrorOf([&] { CDeserializer<1>(path).Deserialize("Grid", grid); }).rfind("Error in deserialization: ", 0),
                  0u)
            << "prefix of " << length << " bytes";
    }
}

// A forged text length or element count fails with the archive's text before anything is
// allocated: the read runs in a child that may take 64 MB more.
TEST(CDeserializer, ForgedLengthsFailWithoutTakingMemory)
{
    CTempFolder folder("kerrin-forged");
    const std::string path = folder.File("forged.txt");
    CSerializer<1>(path).Serialize("Grid", SETTINGS);
    const std::string whole = ReadFile(path);
    const std::string colour = std::to_string(SETTINGS.m_colour.size()) + " ";
    // Without these two checks a missing number would make replace throw out_of_range inside
    // forge.
    ASSERT_NE(whole.find(colour), std::string::npos);
    ASSERT_NE(whole.find(" 3 "), std::string::npos);
    // Changes the first match in a fresh copy, so each forged file has exactly one wrong number.
    const auto forge = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The text length 24 becomes a value beyond 32 bits, then one that fits only unsigned 32 bits.
    // The count of 3 doubles becomes 4000000000, which would need 32 GB if reserved up front.
    for (const std::string& forged : {forge(colour, "1000000000000 "), forge(colour, "3000000000 "),
                                      forge(" 3 ", " 4000000000 ")}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << forged;
        EXPECT_EQ(ZEVO::Testing::RunUnderMemoryLimit(64 << 20,
                                                     [&] {
                                                         CGridSettings grid;
                                                         CDeserializer<1>(path).Deserialize("Grid", grid);
                                                         return std::string("read");
                                                     }),
                  "child threw: Error in deserialization: input stream error")
            << forged;
    }
}

// A settings file that is a named pipe (no writer ever comes), a folder or a device: every reader
// of settings refuses it at once, naming why, instead of waiting for good.
TEST(CDeserializer, SomethingOtherThanARegularFileIsRefusedWithoutWaiting)
{
    CTempFolder folder("kerrin-serializer");
    const std::string pipe = folder.File("pipe.txt");
    ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(pipe));
    const std::string subfolder = folder.File("folder.txt");
    // The folder carries a .txt name, so the refusal has to come from the file's type. /dev/zero
    // opens readily but never ends, so reading it whole would only stop at the memory bound.
    std::filesystem::create_directory(subfolder);
    for (const std::string& path : {pipe, subfolder, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const std::string expected = "Cannot open file '" + path + "': not a regular file";
        EXPECT_EQ(ZEVO::Testing::RunUnderMemoryLimit(std::size_t{64} << 20, [&] {
                      try {
                          CDeserializer<TEXT_ARCHIVE> file(path);
                          int value = 0;
                          file.Deserialize("value", value);
                          return std::string("read");
                      } catch (const std::exception& error) {
                          return std::string(error.what());
                      }
                  }, 5),
                  expected);
        // ReadRegularFile must refuse the same paths with the same words; the "read " prefix keeps
        // a wrongly successful read apart from an error text.
        EXPECT_EQ(ZEVO::Testing::RunUnderMemoryLimit(std::size_t{64} << 20, [&] {
                      try {
                          return "read " + ReadRegularFile(path);
                      } catch (const std::exception& error) {
                          return std::string(error.what());
                      }
                  }, 5),
                  expected);
    }
    // A regular file is read whole, also through a link.
    std::ofstream(folder.File("plain.txt")) << "text";
    // The type check has to look at the link's target, not at the link itself.
    std::filesystem::create_symlink(folder.File("plain.txt"), folder.File("link.txt"));
    EXPECT_EQ(ReadRegularFile(folder.File("link.txt")), "text");
}
