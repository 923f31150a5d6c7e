#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "core/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEVO::InputPlugins {

// A vendor XML file's markup as the waveform filter passed it on, beside the filter that found
// where its samples lie: what recognition read of a file the reader took, kept so that the
// header and the recording load from it rather than from the file again. It stands for the file
// only while the file's stamp (Core::FileStamp) is the one it was read with, and only for a filter
// of the same places.
//
// A recognition that stops at the head of a file may keep the markup of that head alone: the
// filter then stands where the head ends, and the header's reading goes on from there.
class CFilteredMarkup
{
public:
    // Markup of the whole file, unless `through` says how many of the file's first bytes it is
    // the markup of.
    CFilteredMarkup(std::string path, Core::FileStamp stamp, std::string markup, CWaveformFilter filter,
                    std::uint64_t through = WholeFile);

    const std::string& Markup() const { return m_markup; }
    const CWaveformFilter& Filter() const { return m_filter; }
    // The file as the markup was read from it.
    const Core::FileStamp& Stamp() const { return m_stamp; }
    // Of a head: the bytes of the file the markup stands for.
    std::uint64_t Through() const { return m_through; }

    // Longer markup is not kept: the file is read again.
    static constexpr std::size_t LongestMarkup = 16 << 20;

    // Keeps this markup in place of what was kept before: one file at a time, the last taken. Its
    // bytes count among the memory held outside documents (HeldMemory) until no document wants it.
    static void Keep(std::shared_ptr<const CFilteredMarkup> markup);
    // The markup kept of the file at path, filtered for these places, while the file is as it
    // was read; null otherwise.
    static std::shared_ptr<const CFilteredMarkup> Kept(const std::string& path, const std::vector<WaveformPlace>& places);
    // The same for the markup of the file's head alone.
    static std::shared_ptr<const CFilteredMarkup> KeptHead(const std::string& path,
                                                           const std::vector<WaveformPlace>& places);

private:
    static constexpr std::uint64_t WholeFile = ~std::uint64_t(0);

    static std::shared_ptr<const CFilteredMarkup> KeptOf(const std::string& path,
                                                         const std::vector<WaveformPlace>& places, bool head);

    std::string m_path;
    Core::FileStamp m_stamp;
    std::string m_markup;
    CWaveformFilter m_filter;
    std::uint64_t m_through;
};

} // namespace ZEVO::InputPlugins
