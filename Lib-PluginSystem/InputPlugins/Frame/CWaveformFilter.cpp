/*
 * Takes sample text out of an XML stream in place, chunk by chunk, and records the file offsets
 * where it lay. Filter drives a state machine whose state, open piece and element depth live in
 * members and carry over between calls, so chunks must come in file order, and a last call of
 * length 0 settles a reference held back. StartTagNamed matches and numbers a place's element,
 * StartTagEnds or the attribute states open a piece, EndPiece stores it, and Find looks it up by
 * number. Markup that cannot be followed sets a stop reason and, save for a prefixed name, the
 * rest passes unchanged.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"

#include "core/VectorDecoding.h"
#include "hl7model/XmlMarkupBytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ZEVO::InputPlugins {

namespace {

using Table = std::array<bool, 256>;

// Evaluated at compile time: one entry for each byte value. White space is added to the characters
// given, so that samples padded or broken over lines stay one run.
constexpr Table SafeBytes(const char* characters)
{
    Table table{};
    for (const char* c = characters; *c; ++c)
        table[static_cast<unsigned char>(*c)] = true;
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] = true;
    return table;
}

// None of the three tables takes '<', '&' or an apostrophe, so a run stops at markup, at a
// reference and at a closing apostrophe. The quotation mark is in DecimalBytes alone, and Filter
// looks for it separately. A change to a table has to be made in SafeMask and SafeMask32 too, or
// the result would depend on which loop reaches the byte.
constexpr Table Base64Bytes = SafeBytes("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
constexpr Table DecimalBytes = SafeBytes("0123456789+-.,\"");
constexpr Table EitherBytes = SafeBytes("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-.,");

bool IsSpace(char c)
{
    return XmlMarkupBytes::IsSpace(static_cast<unsigned char>(c));
}

#if defined(__SSE2__)
// Which of 16 bytes lie in [low, high].
inline __m128i InRange(__m128i bytes, char low, char high)
{
    // The subtraction wraps, so one unsigned comparison tests both bounds. For '0' to '9' the
    // limit is 9: '5' becomes 5 and passes, while '/' (47) becomes 255 and fails.
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))), shifted);
}

inline __m128i Is(__m128i bytes, char c)
{
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}

// Which of 16 bytes the tables take, as a bit mask; the tables are those above.
inline unsigned SafeMask(__m128i b, WaveformPlace::EText text)
{
    const __m128i white = _mm_or_si128(_mm_or_si128(InRange(b, '\t', '\n'), Is(b, '\r')), Is(b, ' '));
    __m128i safe;
    // The range '+' to '.' is exactly plus, comma, minus and full stop, the four signs of
    // DecimalBytes.
    if (text == WaveformPlace::EText::Decimal)
        safe = _mm_or_si128(_mm_or_si128(InRange(b, '0', '9'), InRange(b, '+', '.')), Is(b, '"'));
    else
        safe = _mm_or_si128(_mm_or_si128(_mm_or_si128(InRange(b, 'A', 'Z'), InRange(b, 'a', 'z')),
                                         _mm_or_si128(InRange(b, '0', '9'), Is(b, '+'))),
                            _mm_or_si128(Is(b, '/'), Is(b, '=')));
    // Either is the Base64 set widened by comma, minus and full stop; the quotation mark stays
    // out, as in EitherBytes.
    if (text == WaveformPlace::EText::Either)
        safe = _mm_or_si128(safe, InRange(b, '+', '.'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(safe, white)));
}
#endif

#if defined(__x86_64__)
// SafeMask for 32 bytes at once, where the processor has the wider vector registers.
__attribute__((target("avx2"))) inline __m256i InRange32(__m256i bytes, char low, char high)
{
    const __m256i shifted = _mm256_sub_epi8(bytes, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(static_cast<char>(high - low))), shifted);
}

__attribute__((target("avx2"))) inline __m256i Is32(__m256i bytes, char c)
{
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline std::uint32_t SafeMask32(__m256i b, WaveformPlace::EText text)
{
    const __m256i white = _mm256_or_si256(_mm256_or_si256(InRange32(b, '\t', '\n'), Is32(b, '\r')), Is32(b, ' '));
    __m256i safe;
    if (text == WaveformPlace::EText::Decimal)
        safe = _mm256_or_si256(_mm256_or_si256(InRange32(b, '0', '9'), InRange32(b, '+', '.')), Is32(b, '"'));
    else
        safe = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(InRange32(b, 'A', 'Z'), InRange32(b, 'a', 'z')),
                                               _mm256_or_si256(InRange32(b, '0', '9'), Is32(b, '+'))),
                               _mm256_or_si256(Is32(b, '/'), Is32(b, '=')));
    if (text == WaveformPlace::EText::Either)
        safe = _mm256_or_si256(safe, InRange32(b, '+', '.'));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(safe, white)));
}

// The first byte from p on, among whole 32-byte steps, that the place's table does not take; or
// where the steps end.
__attribute__((target("avx2"))) const char* WideSafeRunEnd(const char* p, const char* end, WaveformPlace::EText text)
{
    for (; end - p >= 32; p += 32) {
        const std::uint32_t safe = SafeMask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), text);
        // The test also guards __builtin_ctz, which is undefined for 0. Bit k of the mask stands
        // for p[k], so the lowest clear bit of safe is the first byte not taken.
        if (safe != 0xFFFFFFFFu)
            return p + __builtin_ctz(~safe);
    }
    return p;
}

#endif

// The first byte from p on that the place's table does not take, or end: 32 bytes at a time, then
// 16, then one, as far as the processor's units go.
const char* SafeRunEnd(const char* p, const char* end, WaveformPlace::EText text)
{
    [[maybe_unused]] const Core::VectorUnits& units = Core::VectorUnits::OfProcessor();
#if defined(__x86_64__)
    // The wide functions are compiled for AVX2 whatever the rest of the program is built for, so
    // they may only be called after this check.
    if (units.avx2) {
        p = WideSafeRunEnd(p, end, text);
        // With 32 bytes or more left, p can only be a byte not taken. With fewer it may be either
        // that or the end of the wide steps, and the loops below decide: in 40 bytes with a
        // strange one at 20, p comes back as 20 with 20 left, and the 16-byte step stops there at
        // once.
        if (end - p >= 32)
            return p;
    }
#endif
#if defined(__SSE2__)
    if (units.sse2) {
        for (; end - p >= 16; p += 16) {
            const unsigned safe = SafeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), text);
            // Only the low 16 bits of safe are used. Its complement has the upper 16 set, but a
            // clear bit below them is found first.
            if (safe != 0xFFFF)
                return p + __builtin_ctz(~safe);
        }
    }
#endif
    const bool* safe = (text == WaveformPlace::EText::Base64    ? Base64Bytes
                        : text == WaveformPlace::EText::Decimal ? DecimalBytes
                                                                : EitherBytes).data();
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    while (p < end && safe[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// Whether "&" text ";" stands for a blank, tab, carriage return or line feed.
bool IsWhiteSpaceReference(std::string_view text)
{
    // Named entities such as "amp" fail here, even one that a document might define as white
    // space.
    if (text.size() < 2 || text[0] != '#')
        return false;
    const bool hex = text[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    if (first == text.size())
        return false;
    unsigned value = 0;
    for (std::size_t k = first; k < text.size(); ++k) {
        const char c = text[k];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        // Leaving at the first value above 0x20 also keeps value from overflowing on long digit
        // strings. "#x0A" runs 0, 10 and is taken; "#65" runs 6, 65 and is refused; leading zeros
        // do no harm.
        if (value > 0x20)
            return false;
    }
    return value == ' ' || value == '\t' || value == '\r' || value == '\n';
}

} // namespace

std::string WaveformFilterStop::Describe() const
{
    const char* why = "";
    switch (reason) {
    case EReason::None:
        return "followed the whole file";
    case EReason::StrangeByte:
        why = "a byte that is no sample's stands among the samples";
        break;
    case EReason::Reference:
        why = "an entity or a reference to other than white space stands among the samples";
        break;
    case EReason::MarkupInSamples:
        why = "an instruction or CDATA stands among the samples";
        break;
    case EReason::DocumentType:
        why = "a document type declaration";
        break;
    case EReason::Encoding:
        why = "the declared encoding does not write markup as ASCII bytes";
        break;
    case EReason::NotMarkupFirst:
        why = "the file does not begin with markup";
        break;
    case EReason::BrokenMarkup:
        why = "markup that is not well-formed";
        break;
    case EReason::PrefixedName:
        why = "a name with a prefix";
        break;
    }
    return "gave up at byte " + std::to_string(offset) + ": " + why;
}

void CWaveformFilter::StopFollowing(WaveformFilterStop::EReason reason, std::uint64_t at)
{
    // The first stop is kept. Later ones may only follow from it, and its offset is the one worth
    // reporting.
    if (m_stop.reason == WaveformFilterStop::EReason::None)
        m_stop = {reason, at};
}

// Samples dropped before this point are not put back into the output. The recorded stop is what
// tells that the output and the records do not cover the whole file.
void CWaveformFilter::PassRest(WaveformFilterStop::EReason reason, std::uint64_t at)
{
    StopFollowing(reason, at);
    m_state = State::PassThrough;
}

// Members are initialised in the order the class declares them, so m_places has to stand before
// m_records and m_counts, which take their size from it.
CWaveformFilter::CWaveformFilter(std::vector<WaveformPlace> places)
    : m_places(std::move(places)), m_records(m_places.size()), m_counts(m_places.size(), 0)
{
}

// Null for a place or ordinal not seen and for an element whose end was not reached. Child
// elements are not checked here. The pointer leads into m_records, which StartTagNamed resizes, so
// it is good only until filtering goes on.
const WaveformPieces* CWaveformFilter::Find(std::size_t place, std::size_t ordinal) const
{
    if (place >= m_records.size() || ordinal >= m_records[place].size() || !m_records[place][ordinal].whole)
        return nullptr;
    return &m_records[place][ordinal].where;
}

void CWaveformFilter::BeginPiece(std::uint64_t at)
{
    m_pieceStart = at;
    m_inPiece = true;
}

void CWaveformFilter::EndPiece(std::uint64_t at)
{
    // Pieces are half-open ranges of file offsets, start included and end not. An empty stretch
    // adds none, so an empty element ends up whole with no pieces.
    if (m_inPiece && at > m_pieceStart)
        Current().where.pieces.emplace_back(m_pieceStart, at);
    m_inPiece = false;
}

// Runs once the name is complete but before the tag's own level is counted: m_depth is still the
// number of elements around it. An element is counted for the first place that matches, and for no
// other.
void CWaveformFilter::StartTagNamed()
{
    m_selfClosing = false;
    m_tagPlace = None;
    // Filtering goes on after this stop. m_next lies just past the byte that ended the name, so
    // taking off the name, that byte and '<' gives the tag's start: a three-letter name with
    // m_next at 105 began at 100.
    if (m_name.find(':') != std::string::npos)
        StopFollowing(WaveformFilterStop::EReason::PrefixedName, m_next - m_name.size() - 2);
    for (std::size_t p = 0; p < m_places.size(); ++p) {
        const std::vector<std::string>& path = m_places[p].path;
        if (path.empty() || path.back() != m_name)
            continue;
        // A path of one name matches at any depth. A longer one is matched from the root: three
        // names need m_depth 2 and the first two equal to m_open. Below the depth whose names are
        // kept there is nothing to compare, so no match is made.
        if (path.size() > 1) {
            if (m_depth != path.size() - 1 || m_depth > m_open.size())
                continue;
            bool same = true;
            for (std::size_t k = 0; k + 1 < path.size() && same; ++k)
                same = m_open[k] == path[k];
            if (!same)
                continue;
        }
        m_tagPlace = p;
        // The element is numbered even if its samples are never taken, for instance when it lies
        // inside another place or lacks the attribute. Ordinals thus stay in step with the file's
        // order, and Find gives null for it.
        m_tagOrdinal = m_counts[p]++;
        m_records[p].resize(m_counts[p]);
        return;
    }
}

void CWaveformFilter::StartTagEnds()
{
    if (!m_selfClosing) {
        // m_open holds the names of the outermost levels only, up to KeptDepth; m_depth goes on
        // counting below them, which bounds the memory for deep nesting.
        if (m_depth < KeptDepth)
            m_open.push_back(m_name);
        ++m_depth;
    }
    if (m_place != None) {
        // A child element inside a place's text: its own content passes as it stands.
        Current().where.children = true;
        // Equal only after a self-closing child, which adds no level: the place's text resumes
        // right behind it. Any other child has raised m_depth, and EndTagEnds resumes the text.
        if (m_depth == m_placeDepth) {
            m_state = State::PlaceText;
            BeginPiece(m_next);
        } else {
            m_state = State::Text;
        }
        return;
    }
    if (m_tagPlace != None && m_places[m_tagPlace].attribute.empty()) {
        m_place = m_tagPlace;
        m_ordinal = m_tagOrdinal;
        // A self-closing element has no end tag to complete it, so it is marked whole here,
        // without pieces.
        if (m_selfClosing) {
            Current().whole = true;
            m_place = None;
            m_state = State::Text;
            return;
        }
        // Taken after m_depth was raised, so it is the depth of the place's own text. EndTagEnds
        // relies on that: equal means a child closed, less means the place itself did.
        m_placeDepth = m_depth;
        m_state = State::PlaceText;
        BeginPiece(m_next);
        return;
    }
    m_state = State::Text;
}

// Closes the innermost open element by depth alone. At depth 0 there is none to close, and
// lowering m_depth would wrap it round.
void CWaveformFilter::EndTagEnds()
{
    if (m_depth == 0) {
        PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
        return;
    }
    --m_depth;
    // Not true for an element nested deeper than the kept names, as its name was never pushed.
    if (m_open.size() > m_depth)
        m_open.resize(m_depth);
    m_state = State::Text;
    if (m_place == None)
        return;
    if (m_depth < m_placeDepth) {
        Current().whole = true;
        m_place = None;
    } else if (m_depth == m_placeDepth) {
        m_state = State::PlaceText;
        BeginPiece(m_next);
    }
}

// Reads the chunk behind the first Room bytes and writes what is kept from bytes[0] on, returning
// its length. Writing never overtakes reading, since each byte is written at most once and only
// after it was read.
std::size_t CWaveformFilter::Filter(char* bytes, std::size_t length)
{
    // The held start of a reference goes back in front of the piece, where it lay in the file.
    const bool ended = length == 0;
    // At most LongestReference + 1 bytes are ever held, so Room must be no smaller than that, or
    // this index would wrap.
    std::size_t i = Room - m_held.size();
    std::memcpy(bytes + i, m_held.data(), m_held.size());
    m_held.clear();
    // Makes m_offset + i the file offset of bytes[i], for held bytes too: they were counted in
    // m_read by the call that read them, and lie just before the new ones.
    m_offset = m_read - Room;
    m_read += length;
    length += Room;
    std::size_t out = 0;
    // Source and target may overlap, hence memmove; nothing is moved until something has been
    // dropped.
    const auto keep = [&](std::size_t from, std::size_t to) {
        if (out != from)
            std::memmove(bytes + out, bytes + from, to - from);
        out += to - from;
    };
    while (i < length) {
        switch (m_state) {
        case State::PassThrough:
            keep(i, length);
            i = length;
            break;
        case State::Text: {
            const void* next = std::memchr(bytes + i, '<', length - i);
            const std::size_t stop = next ? static_cast<std::size_t>(static_cast<const char*>(next) - bytes) : length;
            keep(i, stop);
            i = stop;
            if (next) {
                bytes[out++] = '<';
                ++i;
                m_state = State::Open;
            }
            break;
        }
        case State::PlaceText:
        case State::PlaceValue: {
            // The samples are dropped; the byte that ends them is looked at below.
            const WaveformPlace::EText text = m_places[m_place].text;
            const char* run = SafeRunEnd(bytes + i, bytes + length, text);
            if (text == WaveformPlace::EText::Decimal && m_state == State::PlaceValue && m_quote == '"') {
                // The quotation mark that closes the value is no separator.
                if (const void* quote = std::memchr(bytes + i, '"', static_cast<std::size_t>(run - (bytes + i))))
                    run = static_cast<const char*>(quote);
            }
            i = static_cast<std::size_t>(run - bytes);
            if (i == length)
                break;
            const char c = bytes[i];
            if (c == '&') {
                // A character reference to white space, as some files break their lines, is dropped
                // with the samples when the piece of the file holds all of it.
                const std::size_t most = std::min(length, i + 2 + LongestReference);
                const auto* semicolon = static_cast<const char*>(std::memchr(bytes + i, ';', most - i));
                // For example, a chunk ending in "&#1" holds those three bytes, and with "0;" at
                // the head of the next the reference is seen whole. After the last chunk nothing
                // more can come, so an unfinished one is refused below.
                if (!semicolon && i + 2 + LongestReference > length && !ended) {
                    // The piece ends before the reference could: the next piece tells.
                    m_held.assign(bytes + i, length - i);
                    i = length;
                    break;
                }
                if (!semicolon || !IsWhiteSpaceReference(std::string_view(bytes + i + 1, static_cast<std::size_t>(semicolon - bytes - i - 1)))) {
                    PassRest(WaveformFilterStop::EReason::Reference, m_offset + i);
                    break;
                }
                // The piece is not ended: the reference stays inside its range of offsets, and
                // ReadPieces later hands it on as a blank.
                i = static_cast<std::size_t>(semicolon - bytes) + 1;
                break;
            }
            const bool ends = m_state == State::PlaceValue ? c == m_quote : c == '<';
            if (!ends) {
                PassRest(WaveformFilterStop::EReason::StrangeByte, m_offset + i);
                break;
            }
            // The offset of the closing byte itself, which is thereby left out of the piece and
            // kept as markup.
            EndPiece(m_offset + i);
            if (m_state == State::PlaceValue) {
                // An attribute's value is complete at its quote. An element's text may go on after
                // a child or comment, so m_place stays set until its end tag.
                Current().whole = true;
                m_place = None;
                m_state = State::Tag;
            } else {
                m_state = State::Open;
            }
            bytes[out++] = c;
            ++i;
            break;
        }
        default: {
            // Markup, byte by byte: it is all kept.
            const char c = bytes[i];
            bytes[out++] = c;
            ++i;
            // From here on m_next is the offset just past c, and m_next - 1 that of c itself.
            m_next = m_offset + i;
            switch (m_state) {
            case State::Start:
                // m_seen counts the bytes of the mark matched so far and keeps the index below 3.
                // White space ahead of the first '<' also ends the following.
                if (m_seen < 3 && c == XmlMarkupBytes::Utf8ByteOrderMark[m_seen])
                    ++m_seen;
                else if (c == '<')
                    m_state = State::Open;
                else
                    PassRest(WaveformFilterStop::EReason::NotMarkupFirst, m_next - 1);
                break;
            case State::Open: {
                const bool first = m_firstMarkup;
                m_firstMarkup = false;
                m_name.clear();
                if (c == '?' && m_place != None) {
                    PassRest(WaveformFilterStop::EReason::MarkupInSamples, m_next - 2);
                } else if (c == '!') {
                    m_state = State::Bang;
                } else if (c == '?') {
                    m_declaration.clear();
                    // m_seen now serves as a flag: only an instruction that is the file's first
                    // markup is collected and checked for an encoding.
                    m_seen = first ? 1 : 0;
                    // Forgets the opening question mark, so that a '>' right after it does not
                    // count as the end.
                    m_last = 0;
                    m_state = State::Instruction;
                } else if (c == '/') {
                    m_state = State::EndName;
                } else if (c == '\0' || c == '<' || c == '>' || IsSpace(c)) {
                    // A zero byte after '<' is what UTF-16 text in little-endian order looks like.
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                } else {
                    m_name.push_back(c);
                    m_state = State::StartName;
                }
                break;
            }
            case State::Bang:
                m_name.push_back(c);
                switch (XmlMarkupBytes::ClassifyBang(m_name)) {
                case XmlMarkupBytes::Bang::Comment:
                    m_state = State::Comment;
                    // The dashes that open a comment must not count towards the two that close it.
                    m_last = m_beforeLast = 0;
                    break;
                case XmlMarkupBytes::Bang::CData:
                    if (m_place != None) {
                        PassRest(WaveformFilterStop::EReason::MarkupInSamples, m_next - m_name.size() - 2);
                        break;
                    }
                    m_state = State::CData;
                    m_last = m_beforeLast = 0;
                    break;
                case XmlMarkupBytes::Bang::Other:
                    // A document type declaration before the root element is followed to its end
                    // while it only names an external subset, which is never loaded; its bytes go
                    // to the parser as they stand.
                    if (m_depth > 0 || m_place != None || !m_open.empty()) {
                        // m_name holds everything after '!', so this is the offset of the '<'.
                        PassRest(WaveformFilterStop::EReason::DocumentType, m_next - m_name.size() - 2);
                        break;
                    }
                    m_state = State::DocumentType;
                    m_quote = 0;
                    // The byte that settled the kind is already consumed and State::DocumentType
                    // will not see it, so one that would have a meaning there gives up here.
                    if (c == '[' || c == '>' || c == '"' || c == '\'')
                        PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                    break;
                case XmlMarkupBytes::Bang::Undecided:
                    break;
                }
                break;
            case State::DocumentType:
                if (m_quote != 0) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '[') {
                    // An internal subset may declare entities and attribute defaults.
                    PassRest(WaveformFilterStop::EReason::DocumentType, m_next - 1);
                } else if (c == '>') {
                    m_state = State::Text;
                }
                break;
            case State::Comment:
            case State::CData: {
                const char closing = m_state == State::Comment ? '-' : ']';
                if (c == '>' && m_last == closing && m_beforeLast == closing) {
                    m_state = State::Text;
                    if (m_place != None) {
                        // A comment splits a place's text as a child element does.
                        Current().where.children = true;
                        // A comment inside a child element leaves the state at Text, for the
                        // child's content is kept.
                        if (m_depth == m_placeDepth) {
                            m_state = State::PlaceText;
                            BeginPiece(m_next);
                        }
                    }
                }
                m_beforeLast = m_last;
                m_last = c;
                break;
            }
            case State::Instruction:
                // Collects up to one byte beyond the limit; that extra byte marks the declaration
                // as too long to judge, which stops the following below.
                if (m_seen && m_declaration.size() <= XmlMarkupBytes::LongestDeclaration)
                    m_declaration.push_back(c);
                if (c == '>' && m_last == '?') {
                    m_state = State::Text;
                    // The file's first markup may name its encoding: only ASCII-compatible ones are followed.
                    if (m_seen && (m_declaration.size() > XmlMarkupBytes::LongestDeclaration ||
                                   !XmlMarkupBytes::IsAsciiByteForByte(XmlMarkupBytes::DeclaredEncoding(m_declaration))))
                        PassRest(WaveformFilterStop::EReason::Encoding, m_next - 1);
                }
                m_last = c;
                break;
            case State::EndName:
                if (c == '>')
                    EndTagEnds();
                else if (c == '<')
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                break;
            case State::StartName:
                if (c == '>' || c == '/' || IsSpace(c)) {
                    StartTagNamed();
                    m_state = State::Tag;
                    // The byte that ended the name is consumed, so the slash or '>' has to be
                    // acted on here rather than in State::Tag.
                    if (c == '/')
                        m_selfClosing = true;
                    else if (c == '>')
                        StartTagEnds();
                } else if (c == '<') {
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                } else if (m_name.size() < LongestName) {
                    m_name.push_back(c);
                } else {
                    // An overlong name becomes blanks, which no element name contains, so it
                    // cannot be taken for a place by its first part.
                    m_name = std::string(LongestName, ' ');
                }
                break;
            case State::Tag:
                if (c == '>') {
                    StartTagEnds();
                } else if (c == '/') {
                    m_selfClosing = true;
                } else if (c == '<' || c == '"' || c == '\'' || c == '=') {
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                } else if (!IsSpace(c)) {
                    m_attribute.assign(1, c);
                    m_state = State::AttributeName;
                }
                break;
            case State::AttributeName:
                if (c == '=')
                    m_state = State::BeforeValue;
                else if (IsSpace(c))
                    m_state = State::BeforeEquals;
                else if (c == '>' || c == '/' || c == '<' || c == '"' || c == '\'')
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                else if (m_attribute.size() <= LongestName)
                    m_attribute.push_back(c);
                break;
            case State::BeforeEquals:
                if (c == '=')
                    m_state = State::BeforeValue;
                else if (!IsSpace(c))
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                break;
            case State::BeforeValue:
                if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_state = State::Value;
                    // With m_place already set the tag lies inside another place's text, and its
                    // attributes are kept as they stand.
                    if (m_tagPlace != None && m_place == None && !m_places[m_tagPlace].attribute.empty() &&
                        m_places[m_tagPlace].attribute == m_attribute) {
                        m_place = m_tagPlace;
                        m_ordinal = m_tagOrdinal;
                                        m_state = State::PlaceValue;
                        BeginPiece(m_next);
                    }
                } else if (!IsSpace(c)) {
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                }
                break;
            case State::Value:
                // Only the quote that opened the value closes it; a '>' or the other kind of quote
                // inside is plain text.
                if (c == m_quote)
                    m_state = State::Tag;
                else if (c == '<')
                    PassRest(WaveformFilterStop::EReason::BrokenMarkup, m_next - 1);
                break;
            default:
                break;
            }
        }
        }
    }
    return out;
}

} // namespace ZEVO::InputPlugins
