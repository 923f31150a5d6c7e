#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "ecgmodel/CECGManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ReaderTests {

// Every cut of a good file is refused by the recognition, or is whole but for trailing white
// space; the reader is also driven past recognition (as a stub from a state file would be),
// where it may throw std::runtime_error but nothing else, and must not crash.
inline void ExpectEveryPrefixFailsCleanly(ZEVO::CECGManager& manager, const CTestFolder& folder, const std::string& text)
{
    for (std::size_t length = 0; length < text.size(); ++length) {
        const std::string path = folder.Write("cut.xml", text.substr(0, length));
        const bool recognised = manager.CanOpenFile(path);
        try {
            auto document = manager.CreateDocument(path, {});
            document->LoadECGs();
        } catch (const std::runtime_error&) {
        }
        if (recognised) {
            EXPECT_EQ(text.find_first_not_of(" \n", length), std::string::npos) << length;
        }
    }
}

} // namespace ReaderTests
