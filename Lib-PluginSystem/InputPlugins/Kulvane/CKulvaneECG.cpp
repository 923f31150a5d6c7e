#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECG.h"

#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneCalipers.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/LeadReconstruction.h"

#include <stdexcept>

namespace ZEVO::Kulvane {

namespace {

using namespace LeadSpecification;

const LEAD_SPECIFICATION TwelveLeads[] = {I, II, III, AVR, AVL, AVF, V1, V2, V3, V4, V5, V6};
const LEAD_SPECIFICATION EightLeads[] = {I, II, V1, V2, V3, V4, V5, V6};

void RebuildLimbLeads(CECG& ecg)
{
    for (const LEAD_SPECIFICATION target : {III, AVR, AVL, AVF})
        SignalAnalysis::ReconstructLead(&ecg, target, false, UNKNOWN, UNKNOWN);
}

} // namespace

void AddKulvaneChannels(CECG& target, std::int64_t n, int count, std::uint32_t rate, std::uint16_t resolution,
                        const char* block)
{
    if (n <= 0)
        return;
    const LEAD_SPECIFICATION* leads = count == 8 ? EightLeads : TwelveLeads;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (int c = 0; c < count; ++c) {
        CDataChannel<short>* channel = target.AddChannel(CLeadID(leads[c], ""), resolution, rate, 0);
        const unsigned char* from = bytes + 2 * static_cast<std::size_t>(n) * c;
        auto at = [from](std::int64_t k) {
            return static_cast<short>(static_cast<std::uint16_t>(from[2 * k] | (from[2 * k + 1] << 8)));
        };
        // Missing samples at the start move the offset, those at the end are dropped.
        std::int64_t first = 0;
        while (first < n && at(first) == 32767)
            ++first;
        std::int64_t last = n;
        while (last > first && at(last - 1) == 32767)
            --last;
        channel->m_startOffset += static_cast<std::int32_t>(first);
        auto& samples = channel->m_samples;
        samples.reserve(static_cast<std::size_t>(last - first));
        for (std::int64_t k = first; k < last; ++k) {
            const short value = at(k);
            samples.push_back(value == 32767 ? channel->m_missingSample : value);
        }
    }
}

CKulvaneECG::CKulvaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress,
                         const std::string& entry)
    : CECG(path, series, number, std::move(progress))
{
    const KulvaneHeader header = ReadHeader(entry);
    if (header.TextBlocksOffset() > entry.size())
        throw std::runtime_error("The container's recording is shorter than its head announces");
    if (header.sampleRate < 0 || header.resolution < 0)
        throw std::runtime_error("The container gives a negative sample rate or resolution");
    if (header.medianSamples < 1 && header.rhythmSamples < 1)
        throw std::runtime_error("The container's recording holds no samples");
    const auto rate = static_cast<std::uint32_t>(header.sampleRate);
    const auto resolution = static_cast<std::uint16_t>(header.resolution);
    const std::uint64_t channels = static_cast<std::uint64_t>(header.channels);
    std::uint64_t at = KulvaneHeader::Size;
    if (header.medianSamples >= 1) {
        CMedianECG* median = AddMedian();
        AddKulvaneChannels(*median, header.medianSamples, header.channels, rate, resolution, entry.data() + at);
        at += 2 * channels * static_cast<std::uint64_t>(header.medianSamples);
        if (header.channels == 8)
            RebuildLimbLeads(*median);
    }
    if (header.rhythmSamples >= 1) {
        AddKulvaneChannels(*this, header.rhythmSamples, header.channels, rate, resolution, entry.data() + at);
        at += 2 * channels * static_cast<std::uint64_t>(header.rhythmSamples);
        if (header.channels == 8)
            RebuildLimbLeads(*this);
    }
    if (header.calipers >= 1)
        ReadCalipers(*this, header.calipers, entry.substr(at, 8 * static_cast<std::uint64_t>(header.calipers)));
}

} // namespace ZEVO::Kulvane
