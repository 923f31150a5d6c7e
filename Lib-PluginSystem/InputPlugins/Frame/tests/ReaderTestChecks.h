#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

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

// A file that changes while its reader reads the samples from where they lie (cut to a third, or
// the digit at digitAt rewritten in place, with a later time or with its times put back as
// `touch -r` leaves them) is an error with the text error(path) gives, never a recording made of
// what was read before and after the change. The change is made right before the reader reads
// samples for the time readsBefore + 1; the unchanged file loads.
inline void ExpectChangesWhileReadAreErrors(ZEVO::CECGManager& manager, const CTestFolder& folder, const std::string& text,
                                            std::size_t digitAt, const std::function<std::string(const std::string&)>& error,
                                            int readsBefore = 0)
{
    ASSERT_LT(digitAt, text.size());
    ASSERT_TRUE(text[digitAt] >= '0' && text[digitAt] <= '9') << text.substr(digitAt, 20);
    const char otherDigit = text[digitAt] == '9' ? '8' : static_cast<char>(text[digitAt] + 1);
    const std::pair<const char*, std::function<void(const std::string&)>> changes[] = {
        {"unchanged", nullptr},
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3); }},
        {"a digit rewritten, a later time",
         [&](const std::string& path) {
             const auto written = std::filesystem::last_write_time(path);
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(static_cast<std::streamoff>(digitAt));
             file.put(otherDigit);
             file.close();
             // A change within the time stamp's grain still shows.
             std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
         }},
        {"a digit rewritten, the times put back",
         [&](const std::string& path) {
             std::string rewritten = text;
             rewritten[digitAt] = otherDigit;
             ASSERT_TRUE(ZEVO::Testing::RewriteKeepingTimes(path, rewritten));
         }},
    };
    for (const auto& [name, action] : changes) {
        SCOPED_TRACE(name);
        const auto& change = action;
        const std::string path = folder.Write("changing.xml", text);
        ASSERT_TRUE(manager.CanOpenFile(path));
        bool changed = false;
        int reads = 0;
        ZEVO::InputPlugins::CWaveformFile::SetBeforePiecesHook([&](const std::string& at) {
            if (change && !changed && at == path && reads++ == readsBefore) {
                changed = true;
                change(path);
            }
        });
        std::string outcome = "no error";
        try {
            auto document = manager.CreateDocument(path, {});
            document->LoadECGs();
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        ZEVO::InputPlugins::CWaveformFile::SetBeforePiecesHook(nullptr);
        EXPECT_EQ(changed, change != nullptr) << "the samples were read from where they lie";
        EXPECT_EQ(outcome, change ? error(path) : "no error");
    }
}

} // namespace ReaderTests
