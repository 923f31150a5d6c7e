/*
 * Checks how the file manager keeps its readers and chooses one for a file. Readers are keyed by
 * format name, and that order decides both which is tried first and how the name and extension
 * lists line up. Each test has its own manager instead of the kernel's, so no reader carries over.
 * The fake readers take their behaviour from the text of the small files written here and report
 * what was done to them through shared counters.
 */
#include "Lib-PluginSystem/CInputFileManager.h"

#include "Lib-PluginSystem/tests/ErrorOf.h"
#include "Lib-PluginSystem/tests/CFakeReader.h"
#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using ZEVO::PluginSystem::CInputFileManager;

namespace {

class InputFileManagerTest : public ::testing::Test
{
protected:
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const std::string path = m_Folder.File(name);
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is handed out.
        std::ofstream(path) << content;
        return path;
    }

    CInputFileManager m_Manager;
    ZEVO::Core::CTempFolder m_Folder{"ifmtest"};
};

TEST_F(InputFileManagerTest, HasRevisionOneTen)
{
    EXPECT_EQ("1.10", m_Manager.GetRevision());
}

// Kulvane is registered first, yet Harnel opens the file because its name sorts first. Kulvane's
// counter staying at 0 shows that the search ends with the first reader that accepts.
TEST_F(InputFileManagerTest, FirstReaderByFormatNameOpensTheFile)
{
    auto kulvane = std::make_shared<CFakeReader::Counters>();
    auto harnel = std::make_shared<CFakeReader::Counters>();
    m_Manager.RegisterManager(new CFakeReader("Kulvane", "zevo", kulvane, true));
    m_Manager.RegisterManager(new CFakeReader("Harnel", "xml", harnel, true));
    const std::string path = WriteFile("both.xml", "ecgs 0\n");

    EXPECT_TRUE(m_Manager.CanOpenFile(path));
    const auto document = m_Manager.OpenFile(path, nullptr);

    ASSERT_NE(nullptr, document);
    EXPECT_EQ("Harnel", document->m_formatName);
    EXPECT_EQ(1, harnel->created);
    EXPECT_EQ(0, kulvane->created);
}

// The manager owns its readers and deletes the replaced one, so registered[0] dangles after the
// second registration and must not be used. The counters can still be read because they are
// shared. The signal fires for a replacement as well as for a first registration.
TEST_F(InputFileManagerTest, LaterReaderReplacesTheOneOfTheSameFormat)
{
    auto first = std::make_shared<CFakeReader::Counters>();
    std::vector<ZEVO::CECGManager*> registered;
    m_Manager.ManagerRegistered.connect([&](ZEVO::CECGManager* reader) { registered.push_back(reader); });
    m_Manager.RegisterManager(new CFakeReader("Harnel", "xml", first));
    auto* second = new CFakeReader("Harnel", "hl7");

    m_Manager.RegisterManager(second);

    EXPECT_TRUE(first->destroyed);
    ASSERT_EQ(2u, registered.size());
    EXPECT_EQ(second, registered[1]);
    // The lists start with old entries to show that both getters replace the content instead of
    // appending to it.
    std::list<std::string> names{"stale"};
    std::list<std::string> extensions{"stale", "older"};
    m_Manager.GetFormatNames(names);
    m_Manager.GetFileExtensions(extensions);
    EXPECT_EQ(std::list<std::string>{"Harnel"}, names);
    EXPECT_EQ(std::list<std::string>{"hl7"}, extensions);
}

// Extensions follow the order of the names, not their own: "zevo" comes before "xor" because
// Kulvane sorts before Xorlan. Callers can therefore pair the two lists by position.
TEST_F(InputFileManagerTest, NamesAndExtensionsGoSideBySide)
{
    m_Manager.RegisterManager(new CFakeReader("Xorlan", "xor"));
    m_Manager.RegisterManager(new CFakeReader("Beltrane", "ecg"));
    m_Manager.RegisterManager(new CFakeReader("Kulvane", "zevo"));
    std::list<std::string> names;
    std::list<std::string> extensions;
    m_Manager.GetFormatNames(names);
    m_Manager.GetFileExtensions(extensions);
    EXPECT_EQ((std::list<std::string>{"Beltrane", "Kulvane", "Xorlan"}), names);
    EXPECT_EQ((std::list<std::string>{"ecg", "zevo", "xor"}), extensions);
}

TEST_F(InputFileManagerTest, WithoutReadersNothingOpens)
{
    // The file exists, so the failure comes from having no reader and not from a missing file.
    const std::string path = WriteFile("a.fake", "ecgs 1\n");
    EXPECT_FALSE(m_Manager.CanOpenFile(path));
    EXPECT_EQ("Unsupported file: " + path, ErrorOf([&] { m_Manager.OpenFile(path, nullptr); }));
    EXPECT_EQ("Unsupported fileType: Harnel", ErrorOf([&] { m_Manager.CreateDocumentStub("Harnel", path, 1); }));
}

// A is tried first and throws. The exception must keep its type on the way out, and B, which
// handles the same extension, must not be used as a fallback.
TEST_F(InputFileManagerTest, ReaderErrorsPassUnchangedAndLaterReadersAreNotTried)
{
    auto later = std::make_shared<CFakeReader::Counters>();
    m_Manager.RegisterManager(new CFakeReader("A", "fake"));
    m_Manager.RegisterManager(new CFakeReader("B", "fake", later, true));
    const std::string path = WriteFile("broken.fake", "open-error logic\n");

    EXPECT_THROW(m_Manager.OpenFile(path, nullptr), std::logic_error);
    EXPECT_EQ(0, later->created);
}

TEST_F(InputFileManagerTest, StubIsMadeByTheNamedReaderWithoutReading)
{
    auto counters = std::make_shared<CFakeReader::Counters>();
    m_Manager.RegisterManager(new CFakeReader("Fake", "fake", counters));
    // The file is never written, and the two counters tell the paths apart: one stub made, no
    // document opened.
    const auto document = m_Manager.CreateDocumentStub("Fake", m_Folder.File("absent.fake"), 3);
    ASSERT_NE(nullptr, document);
    EXPECT_EQ(3, document->m_expectedECGs);
    EXPECT_EQ(1, counters->stubs);
    EXPECT_EQ(0, counters->created);
}

} // namespace
