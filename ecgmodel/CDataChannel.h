#pragma once

#include "ecgmodel/CLeadID.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ZEVO {

// One lead of a recording: its samples and the calibration that turns them into millivolts
// and seconds. A sample's value in mV is sample / m_resolution; its time in seconds is
// (m_startOffset + index) / m_sampleRate. Other libraries read and fill the members directly;
// their order is part of the interface.
template <class T>
class CDataChannel
{
public:
    // Throws std::logic_error "Resolution cannot be 0" or, for a non-zero resolution,
    // "SampleRate cannot be 0".
    CDataChannel(const CLeadID& lead, std::uint16_t resolution, std::uint32_t sampleRate)
        : m_lead(lead)
        , m_resolution(resolution)
        , m_sampleRate(sampleRate)
    {
        if (resolution == 0)
            throw std::logic_error("Resolution cannot be 0");
        if (sampleRate == 0)
            throw std::logic_error("SampleRate cannot be 0");
    }

    CDataChannel(const CDataChannel& other)
        : m_samples(other.m_samples)
        , m_lead(other.m_lead)
        , m_leadQuality(other.m_leadQuality)
        , m_resolution(other.m_resolution)
        , m_sampleRate(other.m_sampleRate)
        , m_startOffset(other.m_startOffset)
    {
    }

    CDataChannel& operator=(const CDataChannel& other)
    {
        if (this == &other)
            return *this;
        m_samples = other.m_samples;
        m_lead = other.m_lead;
        m_leadQuality = other.m_leadQuality;
        m_resolution = other.m_resolution;
        m_sampleRate = other.m_sampleRate;
        m_startOffset = other.m_startOffset;
        m_missingSample = MissingSample;
        return *this;
    }

    // Throws std::logic_error "Resolution cannot be <=0" for 0.
    void SetResolution(std::uint16_t resolution)
    {
        if (resolution == 0)
            throw std::logic_error("Resolution cannot be <=0");
        m_resolution = resolution;
    }

    // `scale` in mV per sample unit: the resolution becomes trunc(1 / scale + 0.5).
    // Throws std::logic_error "Scale cannot be 0" for 0; "Resolution cannot be <=0" when the
    // rounded resolution is below 1 (a large, negative, infinite or NaN scale);
    // "Resolution cannot be >65535" when it does not fit 16 bits (a scale below
    // 1/65535.5 mV). The channel is unchanged on failure.
    void SetScale(float scale)
    {
        if (scale == 0.0f)
            throw std::logic_error("Scale cannot be 0");
        const float rounded = 1.0f / scale + 0.5f;
        if (std::isnan(rounded) || rounded < 1.0f)
            throw std::logic_error("Resolution cannot be <=0");
        if (rounded >= 65536.0f)
            throw std::logic_error("Resolution cannot be >65535");
        SetResolution(static_cast<std::uint16_t>(rounded));
    }

    static constexpr T MissingSample = static_cast<T>(-32768);

    std::vector<T> m_samples;
    CLeadID m_lead;
    std::int32_t m_leadQuality = 0;  // as the file gives it; the model does not read it
    std::uint16_t m_resolution;      // sample units per mV, never 0
    std::uint32_t m_sampleRate;      // Hz, never 0
    std::int32_t m_startOffset = 0;  // samples from the start of the recording to m_samples[0]
    T m_missingSample = MissingSample; // stored for a sample that was not recorded
};

extern template class CDataChannel<short>;

} // namespace ZEVO
