#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECG.h"

#include "Lib-PluginSystem/InputPlugins/Beltrane/BeltraneModule.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/LogLevel.h"
#include "hl7model/SeriesElements.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace ZEVO::Beltrane {

namespace {

void Warn(int line, const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, BeltraneReaderSource, line, message);
}

// ISHNE lead codes 0 to 19 are the model's own; codes the model names but ISHNE does not
// define keep their names, anything else reads as "Unknown".
CLeadID LeadOf(std::int16_t code)
{
    if (LeadSpecification::HasName(code))
        return CLeadID(static_cast<LeadSpecification::LEAD_SPECIFICATION>(code), "");
    return CLeadID(LeadSpecification::UNKNOWN, "");
}

// Samples at either end that were not recorded are dropped; those at the start move the
// channel's start offset.
void TrimMissingSamples(CDataChannel<short>& channel)
{
    auto& samples = channel.m_samples;
    const short missing = channel.m_missingSample;
    const auto first = std::find_if(samples.begin(), samples.end(), [&](short s) { return s != missing; });
    channel.m_startOffset += static_cast<std::int32_t>(first - samples.begin());
    samples.erase(samples.begin(), first);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [&](short s) { return s != missing; });
    samples.erase(last.base(), samples.end());
}

} // namespace

CBeltraneECG::CBeltraneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress)
    : CECG(path, series, number, std::move(progress))
{
    std::ifstream file;
    if (!OpenRegularFile(path, file))
        throw std::runtime_error("Cannot open file");

    char magic[MagicSize];
    file.read(magic, MagicSize);
    if (file.gcount() != static_cast<std::streamsize>(MagicSize))
        throw std::runtime_error("Cannot read filetype");
    RequireIshneMagic(magic, MagicSize, path);
    m_fileType.assign(magic, MagicSize);

    unsigned char checksum[2];
    file.read(reinterpret_cast<char*>(checksum), 2);
    if (file.gcount() != 2)
        throw std::runtime_error("Cannot read checksum from file");
    m_checksum = static_cast<std::uint16_t>(checksum[0] | (checksum[1] << 8));

    // The checksum covers the record and the variable block: both are kept together.
    std::vector<unsigned char> protectedBytes(HeaderRecordSize);
    file.read(reinterpret_cast<char*>(protectedBytes.data()), HeaderRecordSize);
    if (file.gcount() != static_cast<std::streamsize>(HeaderRecordSize))
        throw std::runtime_error("Cannot read information block from file");
    HeaderRecordBytes record;
    std::copy(protectedBytes.begin(), protectedBytes.end(), record.begin());
    m_header = ParseIshneHeader(record);
    m_series->author.seriesAuthor.manufacturedSeriesDevice.manufacturerModelName = IshneTextToUtf8(m_header.recorderType);

    const std::streampos afterRecord = file.tellg();
    file.seekg(0, std::ios::end);
    const std::int64_t fileSize = file.tellg();
    file.seekg(afterRecord);

    if (m_header.varBlockSize > 0) {
        // Checked against the file before anything of that size is allocated.
        if (VarBlockStart + m_header.varBlockSize > fileSize)
            throw std::runtime_error("Cannot read VarBlock from file");
        protectedBytes.resize(HeaderRecordSize + static_cast<std::size_t>(m_header.varBlockSize));
        file.read(reinterpret_cast<char*>(protectedBytes.data() + HeaderRecordSize), m_header.varBlockSize);
        if (file.gcount() != m_header.varBlockSize)
            throw std::runtime_error("Cannot read VarBlock from file");
        m_varBlock.assign(protectedBytes.begin() + HeaderRecordSize, protectedBytes.end());
    }
    if (IshneChecksum(protectedBytes.data(), protectedBytes.size()) != m_checksum)
        throw std::runtime_error("Checksum failed! ECG may be corrupted");

    const IshneLayout layout = CheckLayout(m_header, fileSize);
    const int leadCount = m_header.leadCount;
    // Writers count either per lead (as the format describes) or over all leads; a count that
    // is neither is reported, and the file length decides.
    if (m_header.ecgSampleCount != layout.framesInFile && m_header.ecgSampleCount != layout.framesInFile * leadCount)
        Warn(345, "Actual ECG Size (file) does not match with Header ECG Size. Using actual ECG size");
    std::int64_t frames = layout.framesInFile;
    const std::int64_t limit = MaxSeconds * m_header.sampleRate;
    if (frames > limit) {
        m_text = "The recording lasts " + std::to_string(frames / m_header.sampleRate) +
                 " s; only its first 360 s are loaded";
        Warn(__LINE__, m_text);
        frames = limit;
    }
    m_ecgOffset = static_cast<std::int32_t>(layout.ecgBlockOffset);
    // Leads without a single sample would open as a recording without samples.
    if (frames == 0)
        throw std::runtime_error("The file holds no ECG samples");

    for (int i = 0; i < leadCount; ++i) {
        if (m_header.leadCodes[i] == NotGiven)
            continue;
        CDataChannel<short>* channel = AddChannel(LeadOf(m_header.leadCodes[i]), UnitsPerMillivolt(m_header, i),
                                                  static_cast<std::uint32_t>(m_header.sampleRate), static_cast<int>(frames));
        channel->m_leadQuality = m_header.leadQuality[i];
    }
    if (empty())
        throw std::runtime_error("Every lead of the file is marked as not given");

    file.seekg(layout.ecgBlockOffset);
    ReadSamples(file, frames, leadCount);
    bool anyRecorded = false;
    for (const auto& channel : *this) {
        TrimMissingSamples(*channel);
        if (channel->m_samples.empty())
            Warn(__LINE__, std::string("Lead ") + LeadSpecification::Names[channel->m_lead.m_code] +
                               " holds no recorded sample");
        else
            anyRecorded = true;
    }
    if (!anyRecorded)
        throw std::runtime_error("The file holds no recorded sample");
}

void CBeltraneECG::ReadSamples(std::ifstream& file, std::int64_t frames, int leadCount)
{
    // Which frame slot each created channel reads; an unused slot is skipped, never closed up.
    std::vector<int> slots;
    for (int i = 0; i < leadCount; ++i)
        if (m_header.leadCodes[i] != NotGiven)
            slots.push_back(i);

    const std::size_t frameBytes = 2 * static_cast<std::size_t>(leadCount);
    const std::int64_t framesPerBlock = 4096;
    std::vector<unsigned char> block(frameBytes * framesPerBlock);
    const std::int64_t step = frames / 10;
    std::int64_t threshold = 0;
    int counter = 0;
    for (std::int64_t f = 0; f < frames;) {
        const std::int64_t count = std::min(framesPerBlock, frames - f);
        const auto bytes = static_cast<std::streamsize>(count * static_cast<std::int64_t>(frameBytes));
        file.read(reinterpret_cast<char*>(block.data()), bytes);
        if (file.gcount() != bytes)
            throw std::runtime_error("Cannot read ECG samples from file");
        for (std::int64_t k = 0; k < count; ++k, ++f) {
            const unsigned char* frame = block.data() + k * static_cast<std::int64_t>(frameBytes);
            for (std::size_t c = 0; c < slots.size(); ++c) {
                const unsigned char* at = frame + 2 * slots[c];
                (*this)[c]->m_samples.push_back(static_cast<short>(static_cast<std::uint16_t>(at[0] | (at[1] << 8))));
            }
            if (f > threshold) {
                threshold += step;
                ++counter;
                if (m_progress)
                    m_progress(counter, 10);
            }
        }
    }
}

} // namespace ZEVO::Beltrane
