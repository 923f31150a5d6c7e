#pragma once

#include "core/HeldMemory.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Checks that the readers' tests share.
namespace ZEVO::InputPlugins::Tests {

using ReaderTests::ReadText;

// The file recognised by the reader's manager, made into a document and loaded, as the pool does;
// reads is set to how many times that read as many bytes as the file holds. What the reader kept
// from the recognition is given back.
template <class TManager>
std::unique_ptr<CECGDocument> OpenCountingReads(TManager& manager, const std::string& path, double& reads)
{
    const double size = static_cast<double>(std::filesystem::file_size(path));
    const unsigned long long before = ZEVO::Testing::BytesReadByThisProcess();
    std::unique_ptr<CECGDocument> document;
    if (manager.CanOpenFile(path)) {
        document = manager.CreateDocument(path, {});
        document->LoadECGs();
    }
    reads = static_cast<double>(ZEVO::Testing::BytesReadByThisProcess() - before) / size;
    Core::ReleaseHeldMemory();
    return document;
}

// The text with every occurrence of folder written as $DATA, so that goldens hold anywhere.
inline std::string WithFolderAsData(std::string text, const std::string& folder)
{
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "$DATA");
    return text;
}

// Compares a dump with its golden file; ECGDUMP_UPDATE_GOLDEN=1 writes the golden instead.
inline void ExpectGoldenDump(const std::string& dump, const std::string& golden)
{
    if (std::getenv("ECGDUMP_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
    EXPECT_EQ(dump, ReadText(golden)) << golden;
}

// The lead of that label; throws when the ECG has none.
inline const CDataChannel<short>& Channel(const CECG& ecg, const std::string& label)
{
    for (const auto& channel : ecg)
        if (channel && channel->m_lead.m_label == label)
            return *channel;
    throw std::runtime_error("no lead " + label);
}

inline std::vector<std::string> Labels(const CECG& ecg)
{
    std::vector<std::string> labels;
    for (const auto& channel : ecg)
        labels.push_back(channel ? channel->m_lead.m_label : "(empty)");
    return labels;
}

// III, aVR, aVL and aVF rebuilt from I and II against the Einthoven and Goldberger relations,
// on every sample (the sum in double, rounded as a float).
inline void ExpectLimbLeadsFromIAndII(const CECG& ecg)
{
    const auto& one = Channel(ecg, "I").m_samples;
    const auto& two = Channel(ecg, "II").m_samples;
    const std::pair<const char*, std::pair<double, double>> relations[] = {
        {"III", {-1.0, 1.0}}, {"aVR", {-0.5, -0.5}}, {"aVL", {1.0, -0.5}}, {"aVF", {-0.5, 1.0}}};
    for (const auto& [label, k] : relations) {
        const auto& rebuilt = Channel(ecg, label).m_samples;
        ASSERT_EQ(rebuilt.size(), one.size()) << label;
        for (std::size_t i = 0; i < one.size(); ++i)
            ASSERT_EQ(rebuilt[i],
                      static_cast<short>(std::round(static_cast<float>(k.first * one[i] + k.second * two[i]))))
                << label << " sample " << i;
    }
}

} // namespace ZEVO::InputPlugins::Tests
