#pragma once

#include "hl7model/CXmlContentScanner.h"
#include "hl7model/XmlMarkupBytes.h"

#include <xercesc/util/BinInputStream.hpp>

#include <cstddef>
#include <memory>
#include <string>

class CTextDiversionTarget;

// The file's bytes for a full read whose target takes the text of some elements (waveform digits)
// straight from the bytes, around the parser. The parser gets the markup and all other text
// unchanged. A piece handed to the parser ends just after the '>' of each start tag of the
// target's element name; asked for more, the stream lets the target decide whether the parser
// stands exactly there, and only then sends the element's text to the target, as long as it is
// plain text that the parser would pass on unchanged. At anything else (a reference, a comment,
// a child element, a character other than printable ASCII) the parser reads the rest of the
// element from the last blank on, so that no number is parted between the two roads. Correctness
// never rests on how the parser reads ahead: where the target cannot show its position, the bytes
// simply go to the parser. Files in an encoding whose text is not ASCII byte for byte, or with a
// document type declaration (whose entities may stand for anything), pass through unchanged.
class CTextDivertingStream final : public xercesc::BinInputStream
{
public:
    // Takes the stream over; the target must outlive this stream.
    CTextDivertingStream(xercesc::BinInputStream* stream, CTextDiversionTarget& target);
    ~CTextDivertingStream() override;
    CTextDivertingStream(const CTextDivertingStream&) = delete;
    CTextDivertingStream& operator=(const CTextDivertingStream&) = delete;

    XMLFilePos curPos() const override;
    const XMLCh* getContentType() const override;
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;

    // Bytes sent to the target rather than to the parser.
    unsigned long long Diverted() const { return m_diverted; }

    static constexpr std::size_t DefaultBufferSize = 64 * 1024;
    // Pieces handed to the parser are at most this long, well within the characters the parser
    // transcodes at once: it has then taken a piece whole, and reported the start tag that ends
    // it, before it asks for more bytes.
    static constexpr std::size_t PieceSize = 8 * 1024;

    // For tests: whether new streams divert at all (to compare both roads) and their buffer's
    // size (to cut the text at every place), and the bytes diverted by all streams of the process
    // (so that a road that silently never diverts is seen).
    struct Settings
    {
        bool enabled = true;
        std::size_t bufferSize = DefaultBufferSize;
    };
    static Settings& TestSettings();
    static unsigned long long TotalDiverted();
    // The bytes of element content that all streams of the process read for their targets with
    // CXmlContentScanner instead of handing them to the parser.
    static unsigned long long TotalScanned();

private:
    enum class State { Start, Text, Open, Bang, Comment, CData, Instruction, EndTag, Name, Tag, PassThrough };

    // Reads more of the file behind the bytes still waiting; false at the file's end.
    bool Refill();
    // Follows the markup from p to end; stops early just after the XML declaration (m_pieceEnds
    // set) and just after the '>' of a start tag of the diverted name (m_asking set). Answers
    // where it stopped.
    const XMLByte* Follow(const XMLByte* p, const XMLByte* end);
    // The local name (after any prefix) of the start tag just followed.
    std::string_view LocalName() const;
    // At the '>' of a start tag of the target's scanned name: the element's content goes to the
    // target, read by the scanner, when the target stands there and the scanner reads it whole
    // (reading more of the file for it as long as the buffer holds it); else to the parser.
    void ScanContent();
    void TellNotScanned(std::size_t at, std::string_view reason);
    // Sends the element's text to the target up to its end tag, or up to the last blank before
    // anything the parser must read, which then reads the rest.
    void Divert();
    // Sends the bytes waiting up to end to the target.
    void Send(const XMLByte* end);

    std::unique_ptr<xercesc::BinInputStream> m_stream;
    CTextDiversionTarget& m_target;
    std::string m_divertedName;
    std::string m_scannedName;
    std::unique_ptr<XMLByte[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_eof = false;

    State m_state = State::Start;
    std::size_t m_seen = 0;
    std::string m_name;
    XMLByte m_quote = 0;
    XMLByte m_last = 0;
    // The XML declaration, whose encoding decides whether the file is read as bytes.
    bool m_atDeclaration = false;
    XmlMarkupBytes::Declaration m_declaration;

    // Bytes handed to the parser, and the byte-order mark among them (the parser's offsets
    // count from after it).
    unsigned long long m_handed = 0;
    unsigned long long m_byteOrderMark = 0;
    bool m_asking = false;
    bool m_askingScan = false;
    bool m_pieceEnds = false;
    bool m_diverting = false;
    unsigned long long m_diverted = 0;
    unsigned long long m_scanned = 0;
    bool m_toldNotScanned = false;
    CXmlContentScanner m_scanner;
};
