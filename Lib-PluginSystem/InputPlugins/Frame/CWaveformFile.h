#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "core/CReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEVO::Core {
class CXmlDomDocument;
class CXmlDomNode;
class CXmlDomNodeList;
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
    // The first bytes of the file LoadMarkup read (see RequireRecognised); null where it loaded
    // the markup recognition kept of the file.
    const FileHead* Head() const { return m_fromRecognition ? nullptr : &m_head; }

    // What ReadPieces throws when the file is no longer the one whose markup was read (without
    // LoadMarkup: the file as it was when this object was made): it ends before the pieces, or its
    // stamp (Core::FileStamp) differs. The text: "The file '<path>' changed while it was read".
    class CChanged : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Hands the bytes of the pieces to take in order, at most chunkSize (1 at least) at a time, each
    // character reference in them as one blank; pieceEnds marks the last bytes of a piece. Throws
    // CChanged when the file changed, before the first bytes or, once they were taken, after the
    // last.
    static constexpr std::size_t ChunkSize = 1 << 20;
    void ReadPieces(const WaveformPieces& where,
                    const std::function<void(const char* bytes, std::size_t length, bool pieceEnds)>& take,
                    std::size_t chunkSize = ChunkSize);

    // The text of the pieces, whole, as ReadPieces hands it. Throws CChanged as ReadPieces does.
    std::string Text(const WaveformPieces& where);

    // Where the samples of element lie, in the tree LoadMarkup gave: counted are the elements of
    // the place, as the tree's selection of them all gives them in the file's order, and element
    // one of them. Null when its samples were not taken out whole, or its text has child elements
    // (whose text the element's would take in).
    const WaveformPieces* Find(std::size_t place, const Core::CXmlDomNodeList& counted,
                               const Core::CXmlDomNode& element) const;

    // The samples of Base64 pieces, exactly as Base64ToSamples gives them from their text: false,
    // samples left empty, when the text does not decode. Throws CChanged as ReadPieces does.
    bool Base64Samples(const WaveformPieces& where, std::vector<std::int16_t>& samples);

    // For tests: called with the path before the pieces of a file are read, so that a test can
    // change the file under its reader. Empty: none.
    static void SetBeforePiecesHook(std::function<void(const std::string& path)> hook);

private:
    bool Open();
    int Read(char* buffer, int length);
    // "The file '<path>' changed while it was read".
    std::string ChangedText() const;
    // Throws CChanged unless the open file is still the one first read.
    void CheckUnchanged() const;

    std::string m_path;
    Core::CReadOnlyFile m_file;
    // The file the markup was read from; before LoadMarkup, the file when this object was made.
    Core::FileStamp m_stamp;
    CWaveformFilter m_filter;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0;
    // What ReadPieces reads into, kept for the next element's pieces; not cleared, only the bytes
    // read into it are handed on.
    std::unique_ptr<char[]> m_chunk;
    std::size_t m_chunkBytes = 0;
    bool m_failed = false;
    bool m_ended = false;
    FileHead m_head;
    bool m_fromRecognition = false;
};

} // namespace ZEVO::InputPlugins
