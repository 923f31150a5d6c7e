/*
 * Checks that a document stub, a text archive of format name, path, ECG count and brief header
 * values, can be saved and turned back into a document without reading the recording. The fixture
 * registers a counting fake reader with the kernel's shared file manager, because loading a stub
 * looks the reader up there by format name. Documents made by it run through SaveText and
 * LoadText, while some tests write a record straight into an archive to get contents that Save
 * would not produce. Damaged text, unknown formats and impossible counts must end in an exception,
 * whose text ErrorOf hands to the checks.
 */
#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"

#include "Lib-PluginSystem/tests/ErrorOf.h"
#include "Lib-PluginSystem/BriefInformation.h"
#include "Lib-PluginSystem/BriefXPaths.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/CFakeReader.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECGDocument.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

using ZEVO::CECGDocumentStubSerializer;
using ZEVO::PluginSystem::CKernel;
using ::testing::StartsWith;

namespace {

// These paths stop at the element, and the tests append the attribute, such as "/@extension". The
// path list test compares this one as it stands, so an attribute must not be added here.
const std::string kSubjectId =
    "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/id";
const std::string kLow = "/AnnotatedECG/effectiveTime/low";
const std::string kSeriesLow = "/AnnotatedECG/component[1]/series/effectiveTime/low";

class DocumentStubTest : public ::testing::Test
{
protected:
    // The file manager takes over the reader. It belongs to the kernel singleton and outlives the
    // fixture, so each test registers the same format again, which replaces the previous test's
    // reader and starts with fresh counters.
    DocumentStubTest()
    {
        CKernel::Instance()->GetInputFileManager()->RegisterManager(new CFakeReader("StubFake", "stub", m_Count));
    }

    // A document with a header of brief values, as a reader leaves it after opening a file.
    std::unique_ptr<ZEVO::CECGDocument> MakeDocument(std::uint16_t ecgs)
    {
        // The stub is made by the reader registered in the constructor, and the path need not
        // exist because nothing is read here.
        auto document = CKernel::Instance()->GetInputFileManager()->CreateDocumentStub("StubFake", "/data/x.stub", ecgs);
        CAnnotatedECG& header = document->m_annotatedECG;
        header.SetTag("/AnnotatedECG/id/@root", "1.2.276.0.1");
        header.SetTag("/AnnotatedECG/id/@extension", "");
        header.SetTag((kLow + "/@value").c_str(), "20100304140509");
        header.SetTag((kSubjectId + "/@extension").c_str(), "SUBJ-7");
        header.SetTag((kSeriesLow + "/@value").c_str(), "20100304141000");
        return document;
    }

    static std::string SaveText(ZEVO::CECGDocument* document)
    {
        std::ostringstream out;
        CECGDocumentStubSerializer serializer;
        // A failed save is recorded but does not stop the test, so the caller still gets whatever
        // text was written.
        EXPECT_TRUE(serializer.Save(document, out));
        return out.str();
    }

    static std::unique_ptr<ZEVO::CECGDocument> LoadText(const std::string& text)
    {
        std::istringstream in(text);
        CECGDocumentStubSerializer serializer;
        return serializer.Load(in, CKernel::Instance());
    }

    // Held by shared_ptr because the reader stays registered after this fixture is gone, until
    // another of its format replaces it.
    std::shared_ptr<CFakeReader::Counters> m_Count = std::make_shared<CFakeReader::Counters>();
};

TEST_F(DocumentStubTest, RoundTripRebuildsTheDocumentWithoutOpeningIt)
{
    auto original = MakeDocument(2);
    // Taken from the original before saving, so both sides of the final comparison pass through
    // the same collector. The root must be in it, or two empty maps would compare equal and prove
    // nothing.
    const auto expected = ZEVO::PluginSystem::CollectBriefValues(original->m_annotatedECG, false);
    ASSERT_EQ(1u, expected.count("/AnnotatedECG/id/@root"));
    EXPECT_EQ(0u, expected.count("/AnnotatedECG/id/@extension")) << "empty attribute values are not saved";

    const auto restored = LoadText(SaveText(original.get()));

    ASSERT_NE(nullptr, restored);
    EXPECT_EQ("StubFake", restored->m_formatName);
    EXPECT_EQ("/data/x.stub", restored->m_path);
    EXPECT_EQ(2, restored->m_expectedECGs);
    EXPECT_TRUE(restored->empty());
    // Neither making nor restoring a stub may raise this counter, which counts documents the
    // reader opened from a file.
    EXPECT_EQ(0, m_Count->created);
    EXPECT_EQ(expected, ZEVO::PluginSystem::CollectBriefValues(restored->m_annotatedECG, false));
}

TEST_F(DocumentStubTest, StubWithoutECGsCountsAsLoadedInThePool)
{
    auto& pool = *ZEVO::PluginSystem::CDocumentPool::Instance();
    // The pool is a singleton, so it is emptied first to make the count of 1 exact, and again at
    // the end to leave nothing for other tests.
    pool.CloseAllDocuments(false);
    // The temporary document lives until the end of this full statement, so the raw pointer stays
    // valid while SaveText uses it.
    auto restored = LoadText(SaveText(MakeDocument(0).get()));
    // The pool takes ownership through release(). With an expected count of 0 there are no ECGs
    // left to wait for, so the document counts as loaded.
    pool.AddDocument(restored.release(), false);
    EXPECT_EQ(1u, pool.GetDocumentCount(true));
    pool.CloseAllDocuments(false);
}

TEST_F(DocumentStubTest, EveryCutThroughAStubFailsCleanly)
{
    const std::string text = SaveText(MakeDocument(1).get());
    // The archive closes with a line feed, after the blank that follows the length of its last
    // field, an empty text: a cut through either leaves every value whole.
    const std::size_t end = text.find_last_not_of(" \n") + 1;
    // Runs from the empty text up to the one that lacks just the last significant character.
    // ErrorOf gives "no error" for an accepted prefix, which would fail the match; only the start
    // is compared because the rest may vary with the cut.
    for (std::size_t length = 0; length < end; ++length) {
        SCOPED_TRACE(length);
        EXPECT_THAT(ErrorOf([&] { LoadText(text.substr(0, length)); }), StartsWith("Error in deserialization: "));
    }
}

TEST_F(DocumentStubTest, FormatWithoutReaderIsRefused)
{
    CECGDocumentStubSerializer record;
    record.m_formatName = "Vandry";
    record.m_path = "/data/y.xml";
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        archive << boost::serialization::make_nvp("CECGDocumentStub", record);
    }
    // The whole message is compared: an unknown format keeps the file manager's own text, without
    // the deserialization prefix.
    EXPECT_EQ("Unsupported fileType: Vandry", ErrorOf([&] { LoadText(out.str()); }));
}

TEST_F(DocumentStubTest, OnlyBriefValuesAndASixteenBitCountAreAccepted)
{
    CECGDocumentStubSerializer record;
    record.m_formatName = "StubFake";
    record.m_path = "/data/z.stub";
    record.ECGNr = 1;
    // Just the first and last entries may reach the document. The others are a path outside the
    // brief list, a series index that is not listed, and an attribute nested below another.
    record.BriefXPaths = {
        {"/AnnotatedECG/id/@root", "1.2.3"},
        {"/AnnotatedECG/code/@code", "93000"},
        {"/AnnotatedECG/component[7]/series/effectiveTime/low/@value", "20100304"},
        {"/AnnotatedECG/id/@root/@x", "nested"},
        {kLow + "/@value", "20100304140509"},
    };
    // The text is taken while the archive is still open, so it lacks the closing line feed, which
    // loading does not need.
    auto write = [&] {
        std::ostringstream out;
        boost::archive::text_oarchive archive(out);
        archive << boost::serialization::make_nvp("CECGDocumentStub", record);
        return out.str();
    };

    const auto document = LoadText(write());
    const auto values = ZEVO::PluginSystem::CollectBriefValues(document->m_annotatedECG, false);
    EXPECT_EQ((ZEVO::PluginSystem::BriefValues{{"/AnnotatedECG/id/@root", "1.2.3"}, {kLow + "/@value", "20100304140509"}}),
              values);
    // Asks the header directly, since the collector might leave out a stray value that had in fact
    // been stored.
    std::string code;
    document->m_annotatedECG.GetTag("/AnnotatedECG/code/@code", &code, nullptr);
    EXPECT_EQ("", code);

    // A count beyond 16 bits is no count of a document.
    std::string text = write();
    const std::string count = " 1 ";
    ASSERT_NE(text.find("/data/z.stub" + count), std::string::npos);
    // The count follows the path in the archive. The path has 12 characters, so position + 12 is
    // the blank before the count, and " 1 " becomes " 65536 ", one above the 16-bit maximum of
    // 65535.
    text.replace(text.find("/data/z.stub" + count) + 12, count.size(), " 65536 ");
    EXPECT_THAT(ErrorOf([&] { LoadText(text); }), StartsWith("Error in deserialization: "));
}

// Every count a reader opens (up to 65535 series) comes back from a stub; only a count that the
// bytes of the file it names cannot hold, one byte an ECG, is refused. A file that is not there
// bounds nothing: it is read only when the document is loaded.
TEST_F(DocumentStubTest, TheECGCountIsBoundedByTheBytesOfItsFile)
{
    ZEVO::Core::CTempFolder folder("stub-count");
    const std::string file = folder.File("recording.stub");
    std::ofstream(file) << "";
    // Sets the size without writing content. The stream above is a temporary, already closed when
    // the file is resized.
    std::filesystem::resize_file(file, 2000);
    const std::string empty = folder.File("empty.stub");
    std::ofstream(empty) << "";
    struct Case
    {
        std::uint16_t ecgs;
        std::string path;
        std::string error;
    };
    // The limit is inclusive: 2000 ECGs fit in 2000 bytes and 2001 do not, just as an empty file
    // allows 0 but not 1. For the absent path even 65535 passes.
    const std::vector<Case> cases = {
        {1025, "/data/not there.stub", ""},
        {65535, "/data/not there.stub", ""},
        {2000, file, ""},
        {2001, file, "Error in deserialization: ECG count 2001 out of range: " + file + " holds 2000 bytes"},
        {65535, file, "Error in deserialization: ECG count 65535 out of range: " + file + " holds 2000 bytes"},
        {0, empty, ""},
        {1, empty, "Error in deserialization: ECG count 1 out of range: " + empty + " holds 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ecgs) + " " + c.path);
        auto document = MakeDocument(c.ecgs);
        // Replaces the fixed path from MakeDocument before saving, because the size check uses the
        // path stored in the stub.
        document->m_path = c.path;
        const std::string text = SaveText(document.get());
        if (!c.error.empty()) {
            EXPECT_EQ(ErrorOf([&] { LoadText(text); }), c.error);
            continue;
        }
        const auto restored = LoadText(text);
        EXPECT_EQ(restored->m_expectedECGs, c.ecgs);
        EXPECT_EQ(restored->m_path, c.path);
    }
}

// The size and four spot checks pin the order, so inserting, removing or moving a path before a
// checked position shows up here.
TEST(BriefXPaths, HoldsTheThirtyTwoPathsInOrder)
{
    const auto& paths = ZEVO::PluginSystem::GetBriefXPaths();
    ASSERT_EQ(32u, paths.size());
    EXPECT_EQ("/AnnotatedECG/id", paths.front());
    EXPECT_EQ("/AnnotatedECG/componentOf/timepointEvent/code", paths[3]);
    EXPECT_EQ(kSubjectId, paths[5]);
    EXPECT_EQ("/AnnotatedECG/controlVariable[2]/relatedObservation/value", paths.back());
}

} // namespace
