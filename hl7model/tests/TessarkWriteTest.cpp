#include "hl7model/CTessark_IO.h"

#include "hl7model/ReplaceFileContents.h"
#include "hl7model/tests/TessarkIoTestSupport.h"
#include "core/tests/SavedFileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>


using namespace TessarkIoTest;

namespace {

// Reads a file, writes it, reads what was written and writes again: both texts must agree,
// so the second read built the same tree as the first.
void ExpectStableRoundTrip(const std::string& path)
{
    CAnnotatedECG first;
    CTessark_IO reader(&first);
    ASSERT_TRUE(reader.ReadXML(path.c_str())) << reader.GetLastError();
    std::string firstText;
    ASSERT_TRUE(reader.WriteXML(&firstText));

    ScratchPath written("roundtrip.xml");
    ASSERT_TRUE(reader.WriteXML(written.c_str())) << reader.GetLastError();
    EXPECT_EQ(ReadFile(written.str()), firstText);

    CAnnotatedECG second;
    CTessark_IO again(&second);
    ASSERT_TRUE(again.ReadXML(written.c_str())) << again.GetLastError();
    std::string secondText;
    ASSERT_TRUE(again.WriteXML(&secondText));
    EXPECT_EQ(secondText, firstText);
}

} // namespace

TEST(CTessark_IO, WritesAnEmptyDocumentAsDeclarationAndCommentBlock)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    std::string text = "old";
    ASSERT_TRUE(io.WriteXML(&text));
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--\n     \t\n-->\n");
    EXPECT_FALSE(io.WriteXML(static_cast<std::string*>(nullptr)));
}

TEST(CTessark_IO, WritesHeaderCommentsWithoutTabs)
{
    CAnnotatedECG ecg;
    ecg.headerComment1 = "Written\tby a test\n";
    ecg.headerComment2 = "second -- line";
    CTessark_IO io(&ecg);
    std::string text;
    ASSERT_TRUE(io.WriteXML(&text));
    // A "--" is parted so that the comment stays well-formed.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--\n     \tWrittenby a test\n     \tsecond - - line\n-->\n");
}

TEST(CTessark_IO, ReadWriteReadGivesTheSameTreeAndText)
{
    ExpectStableRoundTrip(Data("full_aecg.xml"));
    ExpectStableRoundTrip(SharedData("hl7-example-aecg.xml"));
}

TEST(CTessark_IO, WrittenTextKeepsMarkupCharactersAndNonAsciiLetters)
{
    CAnnotatedECG ecg;
    ecg.SetTag("/AnnotatedECG/id/@root", "a\"b<c>&d");
    ecg.SetTag("/AnnotatedECG/text", "Smith & Jones <Ltd>");
    ecg.SetTag("SUBJECTNAME", "Željko Øvrebø");
    ecg.headerComment1 = "Generated";
    CTessark_IO io(&ecg);
    std::string text;
    ASSERT_TRUE(io.WriteXML(&text));
    EXPECT_NE(text.find("<id root=\"a&quot;b&lt;c&gt;&amp;d\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<text>Smith &amp; Jones &lt;Ltd&gt;</text>"), std::string::npos) << text;

    ScratchPath file("escaped.xml");
    ASSERT_TRUE(io.WriteXML(file.c_str()));
    CAnnotatedECG back;
    CTessark_IO reader(&back);
    ASSERT_TRUE(reader.ReadXML(file.c_str(), true)) << reader.GetLastError();
    EXPECT_EQ(Get(back, "/AnnotatedECG/id/@root"), "a\"b<c>&d");
    EXPECT_EQ(Get(back, "/AnnotatedECG/text"), "Smith & Jones <Ltd>");
    EXPECT_EQ(Get(back, "SUBJECTNAME"), "Željko Øvrebø");
    EXPECT_EQ(back.headerComment2, "\n     \tGenerated\n\n");
}

TEST(CTessark_IO, TextThatXmlCannotCarryIsReplacedSoTheFileReads)
{
    CAnnotatedECG ecg;
    ecg.SetTag("/AnnotatedECG/text", std::string("bad \xC3 byte and \x01 control").c_str());
    CTessark_IO io(&ecg);
    ScratchPath file("replaced.xml");
    ASSERT_TRUE(io.WriteXML(file.c_str()));
    CAnnotatedECG back;
    CTessark_IO reader(&back);
    ASSERT_TRUE(reader.ReadXML(file.c_str())) << reader.GetLastError();
    EXPECT_EQ(Get(back, "/AnnotatedECG/text"), "bad \xEF\xBF\xBD byte and \xEF\xBF\xBD control");
}

TEST(CTessark_IO, WriteIntoAMissingFolderFails)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    EXPECT_FALSE(io.WriteXML((Data("no_such_folder") + "/out.xml").c_str()));
    EXPECT_EQ(io.GetLastError(), "Impossible to write in the file");
}

TEST(ReplaceFileContents, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    ScratchPath file("replace.txt");
    ASSERT_TRUE(ReplaceFileContents(file.c_str(), [](std::ostream& out) { return bool(out << "good"); }));
    EXPECT_EQ(ReadFile(file.str()), "good");
    EXPECT_FALSE(ReplaceFileContents(file.c_str(), [](std::ostream& out) {
        out << "half";
        return false;
    }));
    EXPECT_EQ(ReadFile(file.str()), "good");
    EXPECT_THROW(ReplaceFileContents(file.c_str(),
                                     [](std::ostream&) -> bool { throw std::runtime_error("writer failed"); }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(file.str()), "good");

    // No temporary file is left beside the target.
    const std::string folder = file.str().substr(0, file.str().rfind('/'));
    const std::string prefix = file.str().substr(folder.size() + 1) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path();
}

// A document saved over a patient's file keeps who may read it (a 0600 file stays 0600, never
// 0644, a named user's ACL entry stays) and whose it is (a colleague's file stays theirs); a new
// document gets what its folder gives new files (its default ACL, or the creation mask). A
// document the saver may not write is refused and stays as it was.
TEST(CTessark_IO, ASavedDocumentKeepsWhoMayReadTheFile)
{
    CAnnotatedECG ecg;
    ecg.headerComment1 = "saved";
    const auto save = [&ecg](const std::string& path) {
        CTessark_IO io(&ecg);
        if (!io.WriteXML(path.c_str()))
            throw std::runtime_error(io.GetLastError());
    };
    ZEVO::Testing::ExpectSavesKeepTheFileAccess(save, false);
    const auto refusal = [](const std::string&) { return std::string("Impossible to write in the file"); };
    ZEVO::Testing::ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(save, refusal);
    ZEVO::Testing::ExpectASaveNeverTakesAFileFromItsOwner(save, refusal);
}
