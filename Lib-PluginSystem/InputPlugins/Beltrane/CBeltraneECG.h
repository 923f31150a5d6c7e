#pragma once

#include "Lib-PluginSystem/InputPlugins/Beltrane/IshneHeader.h"
#include "ecgmodel/CECG.h"

#include <cstdint>
#include <string>

namespace ZEVO::Beltrane {

// The recording of an ISHNE file: at most the first MaxSeconds of every lead.
class CBeltraneECG final : public CECG
{
public:
    // Reads the whole file, checking the header's checksum and the fields the samples depend
    // on; throws std::runtime_error with the reader's text, and nothing of the ECG is kept.
    CBeltraneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress);
    ~CBeltraneECG() override = default;

    // The longest stretch of each lead that is read, in seconds.
    static constexpr std::int64_t MaxSeconds = 360;

    std::int32_t m_ecgOffset = 0; // 522 + V, where the first frame starts
    std::string m_varBlock;       // the V bytes of the variable block as stored
    IshneHeader m_header;
    std::string m_fileType;       // the eight magic bytes as read
    std::uint16_t m_checksum = 0; // as stored

private:
    void ReadSamples(std::ifstream& file, std::int64_t frames, int leadCount);
};

} // namespace ZEVO::Beltrane
