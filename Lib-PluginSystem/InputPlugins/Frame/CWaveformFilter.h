#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::InputPlugins {

// Where a vendor XML file keeps its samples, and how they are written.
struct WaveformPlace
{
    // Either: Base64 or decimal, as each element says (the element's own quote ends it).
    enum class EText { Base64, Decimal, Either };

    // Element names from the root element down to the element; a single name stands for elements
    // of that name at any depth. Names are matched as written (letter case counts, no prefix).
    std::vector<std::string> path;
    // The attribute that holds the samples; empty: the element's own text, where child elements
    // may stand between pieces of it (their text is not the samples').
    std::string attribute;
    EText text = EText::Base64;

    bool operator==(const WaveformPlace&) const = default;
};

// Where one element's samples lie in the file, as byte ranges [first, second). They may hold
// character references to white space.
struct WaveformPieces
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
    // Whether the element's text had child elements or comments between its pieces.
    bool children = false;
};

// Why a CWaveformFilter stopped following a file, and the file offset of the byte where it did.
struct WaveformFilterStop
{
    enum class EReason : std::uint8_t {
        None,            // it followed the whole file
        StrangeByte,     // a byte that is not a sample's, white space or the place's end
        Reference,       // an entity or a character reference to something other than white space
        MarkupInSamples, // an instruction or CDATA between the samples
        DocumentType,    // a document type declaration with an internal subset, which may declare anything
        Encoding,        // a declared encoding whose markup need not be ASCII bytes
        NotMarkupFirst,  // the file does not begin with '<'
        BrokenMarkup,    // markup that no well-formed file holds there
        PrefixedName,    // a name with a prefix: places are matched without one
    };
    EReason reason = EReason::None;
    std::uint64_t offset = 0;

    // "gave up at byte <offset>: <why>", for the log.
    std::string Describe() const;
};

// Takes the samples out of a vendor XML file's bytes on their way to a parser, and remembers where
// they lay, so that the parser reads only the markup around them and the samples can be decoded
// from the file straight into their leads. Only bytes that could never change what the parser
// reports elsewhere are taken out: Base64 characters in a Base64 place, digits, signs, points and
// the separators ", \"" in a decimal place (the quotation mark not in a value it closes), those of
// both but the quotation mark in a place of either kind, and white space in all, also written as a
// character reference, wherever the pieces the file is read in cut it; a comment in a text place
// ends a piece as a child element does. A document type declaration that only names an external
// subset (which no reader loads) is passed on and followed. At any other byte in a place (an
// entity, an instruction, CDATA, a character beyond ASCII), at an internal subset, in a file that is not in an
// ASCII-compatible encoding, or at a name with a prefix, the rest of the file is passed on as it
// stands and the filter no longer counts as having followed the file; Stop() tells where and why.
class CWaveformFilter
{
public:
    explicit CWaveformFilter(std::vector<WaveformPlace> places);

    // Room the caller leaves in front of each piece: a reference that the end of a piece cuts is
    // held back until the next piece shows what it is, and handed on there if it is kept.
    static constexpr std::size_t Room = 16;
    // Filters the file's next length bytes, which lie at bytes + Room: the bytes the parser is to
    // see are written from bytes on; answers how many. Length 0 tells that the file has ended.
    std::size_t Filter(char* bytes, std::size_t length);

    // Whether every place of the file was taken out as described, so that what Find answers is
    // all there is of the samples.
    bool Followed() const { return m_stop.reason == WaveformFilterStop::EReason::None; }
    const WaveformFilterStop& Stop() const { return m_stop; }
    const std::vector<WaveformPlace>& Places() const { return m_places; }

    // Where the samples of the ordinal-th element of the place lie (counted from 0 in the file's
    // order among the elements the place names, also those without the attribute); null when that
    // element's samples were not taken out whole, or it has no such attribute.
    const WaveformPieces* Find(std::size_t place, std::size_t ordinal) const;

private:
    enum class State : std::uint8_t {
        Start, Text, Open, Bang, DocumentType, Comment, CData, Instruction, EndName, StartName, Tag, AttributeName,
        BeforeEquals, BeforeValue, Value, PlaceValue, PlaceText, PassThrough
    };

    struct Record
    {
        WaveformPieces where;
        bool whole = false;
    };

    // Longer names never name a place.
    static constexpr std::size_t LongestName = 64;
    // A longer character reference is not one to white space.
    static constexpr std::size_t LongestReference = 10;
    // Names of open elements are kept this deep.
    static constexpr std::size_t KeptDepth = 8;

    void PassRest(WaveformFilterStop::EReason reason, std::uint64_t at);
    void StopFollowing(WaveformFilterStop::EReason reason, std::uint64_t at);
    void StartTagNamed();
    void StartTagEnds();
    void EndTagEnds();
    void BeginPiece(std::uint64_t at);
    void EndPiece(std::uint64_t at);
    Record& Current() { return m_records[m_place][m_ordinal]; }

    std::vector<WaveformPlace> m_places;
    std::vector<std::vector<Record>> m_records; // per place, per ordinal
    std::vector<std::size_t> m_counts;          // elements met per place

    State m_state = State::Start;
    WaveformFilterStop m_stop;
    std::uint64_t m_read = 0;   // bytes of the file handed over so far
    std::uint64_t m_offset = 0; // of bytes[0] of the call, modulo 2^64
    std::string m_held;         // the start of a reference that the end of the last piece cut
    std::uint64_t m_next = 0;   // of the byte after the markup byte being looked at
    std::size_t m_seen = 0;
    bool m_firstMarkup = true;
    bool m_selfClosing = false;
    char m_quote = 0;
    char m_last = 0, m_beforeLast = 0;
    std::string m_name;
    std::string m_attribute;
    std::string m_declaration;
    std::vector<std::string> m_open; // names of the outer open elements, up to KeptDepth
    std::size_t m_depth = 0;

    // The start tag being read: the place its element is of (or none) and its ordinal there.
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::size_t m_tagPlace = None, m_tagOrdinal = 0;
    // The place whose samples are being taken out, its ordinal, and for a text place the depth of
    // its element (its children lie deeper) and where the current piece began.
    std::size_t m_place = None, m_ordinal = 0;
    std::size_t m_placeDepth = 0;
    std::uint64_t m_pieceStart = 0;
    bool m_inPiece = false;
};

} // namespace ZEVO::InputPlugins
