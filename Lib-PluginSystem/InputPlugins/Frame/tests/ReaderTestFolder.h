#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ReaderTests {

// The stub shape: a stub holds nothing until its first LoadECGs, then ecgs ECGs (the first with
// leads leads); a second LoadECGs reads nothing again.
inline void ExpectStubLoadsOnce(ZEVO::CECGDocument& stub, std::size_t ecgs, std::size_t leads)
{
    EXPECT_TRUE(stub.empty()) << "a stub reads its file only when asked";
    stub.LoadECGs();
    ASSERT_EQ(stub.size(), ecgs);
    ASSERT_NE(stub.front(), nullptr);
    EXPECT_EQ(stub.front()->size(), leads);
    const ZEVO::CECG* first = stub.front().get();
    stub.LoadECGs();
    EXPECT_EQ(stub.size(), ecgs);
    EXPECT_EQ(stub.front().get(), first) << "a loaded document is not read again";
}

// The shared fixture of the readers' tests: a temporary folder of the test's own, which is also
// where the reader looks for its INI file (SetFolder points the reader at a folder; empty: its
// own again), and loading through the reader's manager.
template <class TManager, void (*SetFolder)(const std::string&)>
class CReaderTestFolder : public ::testing::Test
{
protected:
    void SetUp() override { SetFolder(m_files.Path()); }
    void TearDown() override { SetFolder({}); }

    std::string Write(const std::string& name, const std::string& text) { return m_files.Write(name, text); }

    // The document with its ECGs loaded; the reader's exceptions pass.
    std::unique_ptr<ZEVO::CECGDocument> Load(const std::string& path)
    {
        auto document = m_manager.CreateDocument(path, {});
        document->LoadECGs();
        return document;
    }

    // The text of what loading throws; "no error" when it loads.
    std::string LoadError(const std::string& path)
    {
        try {
            Load(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    // The stub shape through the manager: the file loads whole, and a stub of it made for one ECG
    // loads that ECG with leads leads, once.
    void ExpectStubsLoadOnDemand(const std::string& path, std::size_t leads)
    {
        auto document = Load(path);
        document->LoadECGs();
        EXPECT_EQ(document->size(), 1u);
        auto stub = m_manager.CreateDocumentStub(path, 1);
        ExpectStubLoadsOnce(*stub, 1, leads);
    }

    CTestFolder m_files;
    TManager m_manager;
};

} // namespace ReaderTests
