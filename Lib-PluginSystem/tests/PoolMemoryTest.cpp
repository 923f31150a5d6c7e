#include "Lib-PluginSystem/CDocumentPool.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/ErrorOf.h"
#include "core/LargeMemory.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECGDocument.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ZEVO::Core::GetHeapBytesInUse;
using ZEVO::PluginSystem::CDocumentPool;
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

// Six hour-long annotated recordings opened and closed at once: what they took can go back to the
// system, but for what the next open reuses (less than one of them took): the pool keeps nothing,
// and nothing of it is left among blocks still in use. (The C library's heap gives it back when
// asked; jemalloc, in the programs that show the window, on threads of its own.)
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
    EXPECT_TRUE(ZEVO::Core::WaitForFreedMemoryGivenBack(std::chrono::seconds(30)));
    const std::uint64_t after = ResidentBytes();
    EXPECT_LT(after, before + samples / paths.size())
        << "resident " << (before >> 20) << " MiB before the opens, " << (after >> 20) << " MiB after the close, "
        << (samples >> 20) << " MiB of samples";
}

// The pool keeps the sample memory of its documents as it changes them, so that the memory limit
// costs a load no walk over the entries. Over a table of every kind of change to an entry, on HL7
// recordings of the fixtures and the generator read by the reader of the run folder, the figure it
// keeps is the one a walk over every document gives, after each step.
TEST(PoolMemory, TheKeptSampleMemoryIsTheWalksAfterEveryChangeOfAnEntry)
{
    ZEVO::PluginSystem::CDocumentPool& pool = PoolWithTheRunPlugins();
    const ZEVO::Core::CTempFolder folder("poolmemory");
    const auto copy = [&](const std::string& source, const std::string& name) {
        std::filesystem::copy_file(source, folder.File(name));
        return folder.File(name);
    };
    const std::string example = copy(std::string(SHARED_DATA_DIR) + "/hl7-example-aecg.xml", "example.xml");
    const std::string sample = copy(std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml", "sample.xml");
    // A waveform that cannot be decoded fails the load; a file cut short, the open.
    const std::string badScale = copy(std::string(HARNEL_DATA_DIR) + "/bad_scale_text.xml", "bad_scale.xml");
    const std::string truncated = copy(std::string(HARNEL_DATA_DIR) + "/truncated_in_waveform.xml", "truncated.xml");
    ZEVO::Tools::SynthOptions minute;
    minute.seconds = 60;
    const std::string first = WriteRecording(folder, "minute1.xml", minute);
    minute.seed = 7;
    const std::string second = WriteRecording(folder, "minute2.xml", minute);
    const std::string replaced = WriteRecording(folder, "replaced.xml", minute);
    const std::string shownByAPage = WriteRecording(folder, "page.xml", {});
    const std::string shownByAPage2 = WriteRecording(folder, "page2.xml", {});
    const std::string expandedByAWorker = WriteRecording(folder, "worker.xml", {});
    const std::string badScaleOfAPage = copy(std::string(HARNEL_DATA_DIR) + "/bad_scale_text.xml", "bad_scale2.xml");
    // Another recording in the file's place, its state moved.
    const auto replace = [&](const std::string& path) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        ZEVO::Tools::SynthOptions other;
        other.seed = 99;
        other.subjectId = "SUBJ-OTHER";
        std::filesystem::remove(path);
        WriteRecording(folder, std::filesystem::path(path).filename().string(), other);
    };
    const auto stub = [](const std::string& path) {
        return ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->CreateDocumentStub("Harnel", path, 1);
    };
    CDocumentPool::Entries copied;
    struct Step
    {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"AddFile", [&] { pool.AddFile(example, true); }},
        {"GetDocument: opened", [&] { pool.GetDocument(example, true); }},
        {"GetLoadedDocument: loaded", [&] { pool.GetLoadedDocument(example, true); }},
        {"GetLoadedDocument of another file", [&] { pool.GetLoadedDocument(sample, true); }},
        {"GetLoadedDocument of a file not added yet", [&] { pool.GetLoadedDocument(first, false); }},
        {"a failed load",
         [&] {
             EXPECT_NE(ErrorOf([&] { pool.GetLoadedDocument(badScale, true); }), "no error");
             EXPECT_TRUE(pool.HoldsDocument(badScale));
         }},
        {"a failed open",
         [&] {
             EXPECT_NE(ErrorOf([&] { pool.GetDocument(truncated, true); }), "no error");
             EXPECT_FALSE(pool.HoldsDocument(truncated));
         }},
        {"a load that fails on a file replaced since its open",
         [&] {
             pool.GetDocument(replaced, false);
             replace(replaced);
             EXPECT_NE(ErrorOf([&] { pool.GetLoadedDocument(replaced, false); }), "no error");
         }},
        {"UnloadOldest", [&] { pool.UnloadOldest({}, true); }},
        {"a document a page loaded itself, handed out again",
         [&] {
             pool.GetDocument(shownByAPage, false)->LoadECGs();
             pool.GetDocument(shownByAPage, false);
         }},
        {"a document a page loaded itself, not handed out again",
         [&] { pool.GetDocument(shownByAPage2, false)->LoadECGs(); }},
        {"a document Expand All's worker loaded",
         [&] {
             ZEVO::CECGDocument* document = pool.GetDocument(expandedByAWorker, false);
             std::thread([document] { document->LoadECGs(); }).join();
         }},
        {"a load of a page that failed",
         [&] {
             ZEVO::CECGDocument* document = pool.GetDocument(badScaleOfAPage, false);
             EXPECT_NE(ErrorOf([&] { document->LoadECGs(); }), "no error");
         }},
        {"GetLoadedDocument at a limit: the oldest unloaded",
         [&] {
             CDocumentPool::Instance(2);
             pool.GetLoadedDocument(second, true);
             CDocumentPool::Instance(0xFFFFFFFFu);
         }},
        {"AddDocument over a loaded document", [&] { pool.AddDocument(stub(sample).release(), true); }},
        {"AddDocument on a new path", [&] { pool.AddDocument(stub(folder.File("stub.xml")).release(), true); }},
        {"AddOpenedDocument of a loaded document in place of one whose file changed",
         [&] {
             replace(first);
             std::shared_ptr<ZEVO::CECGDocument> read = pool.OpenDocument(first);
             read->LoadECGs();
             EXPECT_TRUE(pool.ForgetChangedDocument(first, true, read.get()));
             pool.AddOpenedDocument(first, read, true);
         }},
        {"ForgetChangedDocument, told",
         [&] {
             replace(second);
             EXPECT_TRUE(pool.ForgetChangedDocument(second, true));
         }},
        {"ForgetChangedDocument, untold: kept",
         [&] {
             pool.GetLoadedDocument(second, false);
             replace(second);
             EXPECT_TRUE(pool.ForgetChangedDocument(second, false));
         }},
        {"GetLoadedDocument of a file reopened after it was forgotten", [&] { pool.GetLoadedDocument(second, false); }},
        {"a copy taken", [&] { copied = CDocumentPool::Entries(pool.begin(), pool.end()); }},
        {"RestoreEntries with a document under two paths and a path without one",
         [&] {
             copied.emplace("0-first", copied.find(first)->second);
             copied.emplace("no-document", CDocumentPool::Entry{});
             pool.RestoreEntries(copied, true);
         }},
        {"UnloadOldest of the document under two paths",
         [&] {
             pool.UnloadOldest({example, sample, second, shownByAPage, shownByAPage2, expandedByAWorker, badScale},
                               true);
         }},
        {"GetLoadedDocument of it under its other path", [&] { pool.GetLoadedDocument("0-first", false); }},
        {"CloseAllDocuments", [&] { pool.CloseAllDocuments(true); }},
        {"GetLoadedDocument after the close", [&] { pool.GetLoadedDocument(example, false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(pool.GetKeptMemoryUsage(), pool.GetMemoryUsage());
    }
    EXPECT_GT(pool.GetKeptMemoryUsage(), 0u);
    pool.CloseAllDocuments(false);
}

// A page that shows a recording, and Expand All's worker, load its ECGs through the document the
// pool handed out, not through the pool. The pool's figure follows those loads as they end, on
// whichever thread: twelve one-minute recordings loaded that way (half by the window, half by two
// workers at once), then a limit of 2 MiB and one more load through the pool unloads the others
// down to the limit, and the figure is the walk's all along.
TEST(PoolMemory, TheLimitWeighsDocumentsWhoseECGsWereLoadedOutsideThePool)
{
    ZEVO::PluginSystem::CDocumentPool& pool = PoolWithTheRunPlugins();
    const ZEVO::Core::CTempFolder folder("poolmemory");
    std::vector<std::string> paths;
    for (int i = 0; i < 13; ++i) {
        ZEVO::Tools::SynthOptions minute;
        minute.seconds = 60;
        minute.seed = static_cast<std::uint32_t>(i + 1);
        paths.push_back(WriteRecording(folder, "minute" + std::to_string(i) + ".xml", minute));
    }
    const std::string requested = paths.back();
    paths.pop_back();
    std::vector<ZEVO::CECGDocument*> documents;
    for (const std::string& path : paths)
        documents.push_back(pool.GetDocument(path, false));
    ASSERT_EQ(pool.GetKeptMemoryUsage(), 0u);

    for (std::size_t i = 0; i < documents.size() / 2; ++i)
        documents[i]->LoadECGs();
    EXPECT_EQ(pool.GetKeptMemoryUsage(), pool.GetMemoryUsage()) << "after the window's loads";
    std::vector<std::thread> workers;
    for (std::size_t first = documents.size() / 2; first < documents.size(); first += 3)
        workers.emplace_back([&documents, first] {
            for (std::size_t i = first; i < std::min(first + 3, documents.size()); ++i)
                documents[i]->LoadECGs();
        });
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_EQ(pool.GetDocumentCount(true), documents.size());
    const std::uint64_t loaded = pool.GetMemoryUsage();
    ASSERT_GE(loaded, 12u * 12u * 30000u * 2u);
    EXPECT_EQ(pool.GetKeptMemoryUsage(), loaded) << "after the workers' loads";

    CDocumentPool::Instance(2);
    pool.GetLoadedDocument(requested, false);
    const std::uint64_t left = pool.GetMemoryUsage();
    CDocumentPool::Instance(0xFFFFFFFFu);
    EXPECT_LT(left >> 20, 2u) << left << " bytes of samples kept of " << loaded;
    EXPECT_EQ(pool.GetKeptMemoryUsage(), left);
    EXPECT_EQ(pool.GetDocumentCount(true), 1u + std::count_if(documents.begin(), documents.end(), [](auto* document) {
                                                   return !document->empty();
                                               }));
    pool.CloseAllDocuments(false);
}

} // namespace
