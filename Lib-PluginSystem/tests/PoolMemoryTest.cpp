#include "Lib-PluginSystem/CDocumentPool.h"

#include "Lib-PluginSystem/CKernel.h"
#include "core/CGiveBackFreedMemory.h"
#include "core/LargeMemory.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECGDocument.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ZEVO::Core::GetHeapBytesInUse;
using ZEVO::Testing::ResidentBytes;

ZEVO::PluginSystem::CDocumentPool& PoolWithTheRunPlugins()
{
    ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(TEST_RUN_PLUGIN_DIR, ".so", false);
    ZEVO::PluginSystem::CDocumentPool& pool = *ZEVO::PluginSystem::CDocumentPool::Instance();
    pool.CloseAllDocuments(false);
    return pool;
}

std::string WriteRecording(const ZEVO::Core::CTempFolder& folder, const std::string& name,
                           const ZEVO::Tools::SynthOptions& options)
{
    const std::string path = folder.File(name);
    std::ofstream out(path, std::ios::binary);
    ZEVO::Tools::WriteSyntheticAecg(options, out);
    return path;
}

// A reviewer opens a study folder of short recordings and reads every one (Expand All), then opens
// it again, which closes them all first, and again. The HL7 reader of the run folder reads them
// through the pool. Each round's documents hold little more than their samples: room set aside for
// samples that never came would be written by later rounds, which reuse it, so that the memory
// of the window climbed round after round. Closing them gives back all they held.
TEST(PoolMemory, EachRoundOfAStudyTakesLittleMoreThanItsSamplesAndGivesItAllBack)
{
    ZEVO::PluginSystem::CDocumentPool& pool = PoolWithTheRunPlugins();
    const ZEVO::Core::CTempFolder folder("poolmemory");
    const int count = 60;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        ZEVO::Tools::SynthOptions options;
        options.seed = static_cast<std::uint32_t>(i + 1);
        options.subjectId = "SUBJ-" + std::to_string(i / 4);
        paths.push_back(WriteRecording(folder, "ecg" + std::to_string(i) + ".xml", options));
    }
    // What the reader keeps for the whole process (its vocabularies) is read by the first open.
    pool.GetLoadedDocument(paths.front(), false);
    pool.CloseAllDocuments(false);

    const std::uint64_t empty = GetHeapBytesInUse();
    for (int round = 0; round < 3; ++round) {
        for (const std::string& path : paths)
            pool.GetLoadedDocument(path, false);
        // 12 leads of 10 s at 500 Hz and a median beat each, two bytes a sample.
        const std::uint64_t samples = pool.GetMemoryUsage();
        ASSERT_GE(samples, count * 12u * 5000u * 2u);
        const std::uint64_t held = GetHeapBytesInUse() - empty;
        EXPECT_LE(held, 2 * samples) << "round " << round << ": " << held << " bytes held for " << samples
                                     << " bytes of samples";
        pool.CloseAllDocuments(false);
        // Less than one document's samples stays: no document is kept.
        const std::uint64_t left = GetHeapBytesInUse() - std::min(empty, GetHeapBytesInUse());
        EXPECT_LT(left, samples / count) << "round " << round << ": " << left << " bytes still held after closing";
    }
}

// Six hour-long annotated recordings opened and closed at once: what they took goes back to the
// system, but for what the next open reuses (less than one of them took). The pool keeps the C
// library from giving back each freed block at once, so that reopening a recording does not
// fault its samples in again; the annotations between the samples kept what they freed from
// the heap's top, and it stayed with the process.
TEST(PoolMemory, ClosingLongRecordingsGivesTheirMemoryBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator, which holds freed blocks back, stands in for the C library's";
#endif
    ZEVO::PluginSystem::CDocumentPool& pool = PoolWithTheRunPlugins();
    const ZEVO::Core::CTempFolder folder("poolmemory");
    ZEVO::Tools::SynthOptions options;
    options.seconds = 3600;
    const std::string first = WriteRecording(folder, "hour0.xml", options);
    std::vector<std::string> paths{first};
    for (int i = 1; i < 6; ++i) {
        paths.push_back(folder.File("hour" + std::to_string(i) + ".xml"));
        std::filesystem::copy_file(first, paths.back());
    }
    const std::uint64_t before = ResidentBytes();
    ASSERT_GT(before, 0u);
    for (const std::string& path : paths)
        pool.GetLoadedDocument(path, false);
    const std::uint64_t samples = pool.GetMemoryUsage();
    ASSERT_GE(samples, 6u * 12u * 3600u * 500u * 2u);
    pool.CloseAllDocuments(false);
    ZEVO::Core::WaitForFreedMemoryGivenBack();
    const std::uint64_t after = ResidentBytes();
    EXPECT_LT(after, before + samples / paths.size())
        << "resident " << (before >> 20) << " MiB before the opens, " << (after >> 20) << " MiB after the close, "
        << (samples >> 20) << " MiB of samples";
}

} // namespace
