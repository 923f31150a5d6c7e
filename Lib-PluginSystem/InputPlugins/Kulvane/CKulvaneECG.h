#pragma once

#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "ecgmodel/CECG.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Kulvane {

// The one ECG of a container: the rhythm leads and the median beat (with III, aVR, aVL and aVF
// rebuilt for eight channels) and the caliper annotations, read from the decrypted entry.
class CKulvaneECG final : public CECG
{
public:
    // entry: the container's recording as ExtractEntry gives it; its rhythm samples move into the
    // ECG's channels. Throws std::runtime_error for a head the reader refuses, std::logic_error for
    // a sample rate or resolution of 0.
    CKulvaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress,
                KulvaneEntry& entry);
    ~CKulvaneECG() override = default;
};

// Adds count channels of n samples each (the lead order of the container) to target from block
// (2 * count * n bytes, channel after channel). 32767 marks a missing sample; missing samples at
// the start move the channel's start offset, those at the end are dropped.
void AddKulvaneChannels(CECG& target, std::int64_t n, int count, std::uint32_t rate, std::uint16_t resolution,
                        const char* block);
// The same for channels already inflated into their own buffers (8 or 12 of them), which become
// the channels' samples; the buffers are left empty.
void AdoptKulvaneChannels(CECG& target, std::vector<std::vector<std::int16_t>>& channels, std::uint32_t rate,
                          std::uint16_t resolution);

} // namespace ZEVO::Kulvane
