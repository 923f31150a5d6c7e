/*
 * Builds one ECG from a container entry that has already been decrypted and unpacked. The
 * constructor checks the head, then fills the median beat from the raw bytes behind the head, the
 * rhythm leads from buffers it takes over, and last the caliper annotations. Both channel
 * functions trim missing samples alike, but one copies from bytes while the other moves the
 * entry's buffers, so the entry's rhythm is spent afterwards. With eight channels the other four
 * limb leads are computed once the stored ones are in place.
 */
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECG.h"

#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneCalipers.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/LeadReconstruction.h"

#include <algorithm>
#include <stdexcept>

namespace ZEVO::Kulvane {

namespace {

using namespace LeadSpecification;

// Channel c of a block gets the lead at index c, so the order here must match the order of the
// stored channels.
const LEAD_SPECIFICATION TwelveLeads[] = {I, II, III, AVR, AVL, AVF, V1, V2, V3, V4, V5, V6};
const LEAD_SPECIFICATION EightLeads[] = {I, II, V1, V2, V3, V4, V5, V6};

void RebuildLimbLeads(CECG& ecg)
{
    SignalAnalysis::ReconstructLeads(&ecg, {III, AVR, AVL, AVF});
}

// Each stored missing sample (32767) among count samples becomes missing. Inside a recording they
// are rare, so the samples are read a stretch at a time and a stretch is written only when it
// holds one: a day of samples is not written over again.
void MarkMissing(short* samples, std::size_t count, short missing)
{
    constexpr std::size_t Stretch = 4096;
    for (std::size_t from = 0; from < count; from += Stretch) {
        const std::size_t to = std::min(count, from + Stretch);
        // The flags are ORed over the whole stretch, and only a non-zero result leads to the
        // second loop, which writes.
        int found = 0;
        for (std::size_t k = from; k < to; ++k)
            found |= samples[k] == 32767;
        if (found == 0)
            continue;
        for (std::size_t k = from; k < to; ++k)
            samples[k] = samples[k] == 32767 ? missing : samples[k];
    }
}

} // namespace

void AddKulvaneChannels(CECG& target, std::int64_t n, int count, std::uint32_t rate, std::uint16_t resolution,
                        const char* block)
{
    if (n <= 0)
        return;
    // Every count but 8 takes the twelve-lead table, so count must not exceed 12.
    const LEAD_SPECIFICATION* leads = count == 8 ? EightLeads : TwelveLeads;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (int c = 0; c < count; ++c) {
        CDataChannel<short>* channel = target.AddChannel(CLeadID(leads[c], ""), resolution, rate, 0);
        const unsigned char* from = bytes + 2 * static_cast<std::size_t>(n) * c;
        // Samples are little-endian and signed: the bytes FF 7F give 0x7FFF, which is 32767, the
        // missing mark.
        auto at = [from](std::int64_t k) {
            return static_cast<short>(static_cast<std::uint16_t>(from[2 * k] | (from[2 * k + 1] << 8)));
        };
        // Missing samples at the start move the offset, those at the end are dropped.
        std::int64_t first = 0;
        while (first < n && at(first) == 32767)
            ++first;
        // For the samples 32767, 10, 32767, 20, 32767 first becomes 1 and last 4: three samples
        // stay, the middle one marked missing, and the offset grows by 1. If all are missing, last
        // stops at first and the channel gets no samples.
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

void AdoptKulvaneChannels(CECG& target, std::vector<std::vector<std::int16_t>>& channels, std::uint32_t rate,
                          std::uint16_t resolution)
{
    const LEAD_SPECIFICATION* leads = channels.size() == 8 ? EightLeads : TwelveLeads;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        CDataChannel<short>* channel = target.AddChannel(CLeadID(leads[c], ""), resolution, rate, 0);
        std::vector<std::int16_t>& samples = channels[c];
        const std::size_t n = samples.size();
        // Missing samples at the start move the offset, those at the end are dropped.
        std::size_t first = 0;
        while (first < n && samples[first] == 32767)
            ++first;
        std::size_t last = n;
        while (last > first && samples[last - 1] == 32767)
            --last;
        // Only the part that stays is marked, and before the erase, while first and last still
        // index the buffer.
        MarkMissing(samples.data() + first, last - first, channel->m_missingSample);
        if (first > 0)
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
        // The erase has already taken the missing samples off the front, so this length cuts just
        // the missing tail.
        samples.resize(last - first);
        channel->m_startOffset += static_cast<std::int32_t>(first);
        channel->m_samples = std::move(samples);
    }
}

CKulvaneECG::CKulvaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress,
                         KulvaneEntry& entry)
    : CECG(path, series, number, std::move(progress))
{
    const KulvaneHeader header = ReadHeader(entry.front);
    if (header.TextBlocksOffset() > entry.size)
        throw std::runtime_error("The container's recording is shorter than its head announces");
    // Checked before the casts below, which would turn a negative rate into a huge unsigned one.
    if (header.sampleRate < 0 || header.resolution < 0)
        throw std::runtime_error("The container gives a negative sample rate or resolution");
    if (header.medianSamples < 1 && header.rhythmSamples < 1)
        throw std::runtime_error("The container's recording holds no samples");
    const auto rate = static_cast<std::uint32_t>(header.sampleRate);
    const auto resolution = static_cast<std::uint16_t>(header.resolution);
    const std::uint64_t channels = static_cast<std::uint64_t>(header.channels);
    if (header.medianSamples >= 1) {
        CMedianECG* median = AddMedian();
        AddKulvaneChannels(*median, header.medianSamples, header.channels, rate, resolution,
                           entry.front.data() + KulvaneHeader::Size);
        if (header.channels == 8)
            RebuildLimbLeads(*median);
    }
    if (header.rhythmSamples >= 1) {
        if (entry.rhythm.size() != channels)
            throw std::logic_error("The container's rhythm samples were already taken");
        AdoptKulvaneChannels(*this, entry.rhythm, rate, resolution);
        if (header.channels == 8)
            RebuildLimbLeads(*this);
    }
    // The caliper block starts right after the rhythm block.
    if (header.calipers >= 1)
        ReadCalipers(*this, header.calipers, entry.back.substr(0, 8 * static_cast<std::uint64_t>(header.calipers)));
}

} // namespace ZEVO::Kulvane
