#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "core/CReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZEVO::Core {
class CXmlDomDocument;
}

namespace ZEVO::InputPlugins {

// A vendor XML file read in two steps: its markup is loaded without the samples (see
// CWaveformFilter), then the samples are decoded from the bytes where they lay, straight into
// their leads. The file stays open between the steps.
class CWaveformFile
{
public:
    CWaveformFile(const std::string& path, std::vector<WaveformPlace> places);
    CWaveformFile(const CWaveformFile&) = delete;
    CWaveformFile& operator=(const CWaveformFile&) = delete;

    // Loads the file's markup into document. True only when it loaded and the filter followed the
    // whole file, so that Filter() tells where all the samples lie; otherwise the document is to
    // be loaded from the file as it stands.
    bool LoadMarkup(Core::CXmlDomDocument& document);
    const CWaveformFilter& Filter() const { return m_filter; }

    // Hands the bytes of the pieces to take in order, at most ChunkSize at a time, each character
    // reference in them as one blank; pieceEnds marks the last bytes of a piece. False when the
    // file no longer holds them.
    static constexpr std::size_t ChunkSize = 1 << 20;
    bool ReadPieces(const WaveformPieces& where,
                    const std::function<void(const char* bytes, std::size_t length, bool pieceEnds)>& take);

    // The samples of Base64 pieces, exactly as Base64ToSamples gives them from their text: false,
    // samples left empty, when the text does not decode (or the file no longer holds it).
    bool Base64Samples(const WaveformPieces& where, std::vector<std::int16_t>& samples);

private:
    bool Open();
    int Read(char* buffer, int length);

    std::string m_path;
    Core::CReadOnlyFile m_file;
    CWaveformFilter m_filter;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0;
    bool m_failed = false;
    bool m_ended = false;
};

} // namespace ZEVO::InputPlugins
