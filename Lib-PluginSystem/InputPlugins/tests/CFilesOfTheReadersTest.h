#pragma once

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"

#include <gtest/gtest.h>

namespace ZEVO::InputPlugins::Tests {

// A test that writes files into a folder of its own, which goes with it, and reads them through
// the built reader plugins: the documents it opened leave the pool when it ends.
class CFilesOfTheReadersTest : public ::testing::Test
{
protected:
    void TearDown() override { ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false); }

    ReaderTests::CTestFolder m_files;
};

} // namespace ZEVO::InputPlugins::Tests
