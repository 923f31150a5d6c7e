#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CFilteredMarkup.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "core/CBase64.h"
#include "core/CXmlDomDocument.h"
#include "core/CXmlDomNode.h"
#include "core/LargeMemory.h"
#include "core/LogLevel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace ZEVO::InputPlugins {

namespace {

// Markup goes to the parser in pieces of this size; the samples between are dropped.
constexpr std::size_t MarkupPiece = 1 << 18;

// The samples of a Base64 text arriving in chunks: its bytes read as little-endian 16-bit values,
// an odd last byte left out.
class SampleBytes
{
public:
    explicit SampleBytes(std::vector<std::int16_t>& samples) : m_samples(samples) {}

    void Take(const char* text, std::size_t length)
    {
        m_staged.resize(std::max(m_staged.size(), Core::CBase64::Decoder::Room(length) / 2 + 2));
        // Bytes are written into the samples' own storage, so that on a little-endian machine
        // each pair already is its sample.
        auto* bytes = reinterpret_cast<unsigned char*>(m_staged.data());
        std::size_t filled = 0;
        if (m_half >= 0)
            bytes[filled++] = static_cast<unsigned char>(m_half);
        filled += m_decoder.Take(reinterpret_cast<const unsigned char*>(text), length, bytes + filled);
        Keep(bytes, filled);
    }

    bool Finish()
    {
        unsigned char bytes[4] = {};
        std::size_t filled = 0;
        if (m_half >= 0)
            bytes[filled++] = static_cast<unsigned char>(m_half);
        std::size_t last = 0;
        if (!m_decoder.Finish(bytes + filled, last))
            return false;
        filled += last;
        if (filled >= 2)
            m_samples.push_back(Sample(bytes[0], bytes[1]));
        return true;
    }

private:
    static std::int16_t Sample(unsigned char low, unsigned char high)
    {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }

    void Keep(unsigned char* bytes, std::size_t filled)
    {
        const std::size_t pairs = filled / 2;
        m_half = filled % 2 ? bytes[filled - 1] : -1;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = 0; i < pairs; ++i)
                m_staged[i] = Sample(bytes[2 * i], bytes[2 * i + 1]);
        }
        m_samples.insert(m_samples.end(), m_staged.begin(), m_staged.begin() + static_cast<std::ptrdiff_t>(pairs));
    }

    std::vector<std::int16_t>& m_samples;
    std::vector<std::int16_t> m_staged;
    Core::CBase64::Decoder m_decoder;
    int m_half = -1; // the low byte of a sample whose high byte is still to come
};

// The bytes with each character reference ("&" to ";", perhaps begun before them) as one blank,
// in place; answers how many remain.
std::size_t WithoutReferences(char* bytes, std::size_t length, bool& inReference)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        if (inReference) {
            const auto* end = static_cast<const char*>(std::memchr(bytes + i, ';', length - i));
            if (!end)
                break;
            i = static_cast<std::size_t>(end - bytes) + 1;
            inReference = false;
            continue;
        }
        const auto* amp = static_cast<const char*>(std::memchr(bytes + i, '&', length - i));
        const std::size_t stop = amp ? static_cast<std::size_t>(amp - bytes) : length;
        if (out != i)
            std::memmove(bytes + out, bytes + i, stop - i);
        out += stop - i;
        i = stop;
        if (amp) {
            bytes[out++] = ' ';
            ++i;
            inReference = true;
        }
    }
    return out;
}

std::function<void(const std::string&)> g_beforePieces;

} // namespace

void CWaveformFile::SetBeforePiecesHook(std::function<void(const std::string&)> hook)
{
    g_beforePieces = std::move(hook);
}

CWaveformFile::CWaveformFile(const std::string& path, std::vector<WaveformPlace> places)
    : m_path(path), m_stamp(Core::StampOf(path)), m_filter(std::move(places))
{
}

int CWaveformFile::Read(char* buffer, int length)
{
    while (m_begin == m_end) {
        if (m_failed)
            return -1;
        if (m_ended)
            return 0;
        const std::int64_t got = m_file.Read(m_buffer.data() + CWaveformFilter::Room, m_buffer.size() - CWaveformFilter::Room);
        if (got < 0) {
            m_failed = true;
            return -1;
        }
        m_head.Take(m_buffer.data() + CWaveformFilter::Room, static_cast<std::size_t>(got));
        // At the file's end the filter gives back what it held, if anything.
        m_ended = got == 0;
        m_begin = 0;
        m_end = m_filter.Filter(m_buffer.data(), static_cast<std::size_t>(got));
    }
    const std::size_t given = std::min(m_end - m_begin, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(buffer, m_buffer.data() + m_begin, given);
    m_begin += given;
    return static_cast<int>(given);
}

bool CWaveformFile::Open()
{
    return m_file.Open(m_path);
}

bool CWaveformFile::LoadMarkup(Core::CXmlDomDocument& document)
{
    if (const auto kept = CFilteredMarkup::Kept(m_path, m_filter.Places())) {
        // What recognition read of the file, as long as the file is unchanged.
        m_fromRecognition = true;
        m_filter = kept->Filter();
        m_stamp = kept->Stamp();
        const std::string& markup = kept->Markup();
        std::size_t at = 0;
        return document.load(m_path, [&](char* buffer, int length) {
            const std::size_t given = std::min(markup.size() - at, static_cast<std::size_t>(std::max(length, 0)));
            std::memcpy(buffer, markup.data() + at, given);
            at += given;
            return static_cast<int>(given);
        });
    }
    if (!Open())
        return false;
    // The file as it is before its first byte is read: a change while it is read shows later.
    m_stamp = m_file.Stamp();
    m_buffer.resize(CWaveformFilter::Room + MarkupPiece);
    const bool loaded = document.load(m_path, [this](char* buffer, int length) { return Read(buffer, length); });
    m_buffer = {};
    if (loaded && !m_failed && !m_filter.Followed())
        PluginLog(Logging::FINE, "CWaveformFile", __LINE__,
                  "The waveform filter " + m_filter.Stop().Describe() + " of '" + m_path + "': its samples are read with the markup");
    return loaded && !m_failed && m_filter.Followed();
}

std::string CWaveformFile::ChangedText() const
{
    return "The file '" + m_path + "' changed while it was read";
}

void CWaveformFile::CheckUnchanged() const
{
    Core::FileStamp now = m_file.Stamp();
    // A file that lost its name while open (another file took it) is read on as it was: no one who
    // opens that name reaches it, and the loss of its name alone set its time of last change.
    if (now.exists && now.links == 0) {
        now.statusChangedSeconds = m_stamp.statusChangedSeconds;
        now.statusChangedNanoseconds = m_stamp.statusChangedNanoseconds;
    }
    if (!now.IsSameState(m_stamp))
        throw CChanged(ChangedText());
}

void CWaveformFile::ReadPieces(const WaveformPieces& where, const std::function<void(const char*, std::size_t, bool)>& take,
                               std::size_t chunkSize)
{
    chunkSize = std::max<std::size_t>(chunkSize, 1);
    if (g_beforePieces)
        g_beforePieces(m_path);
    if (!Open())
        throw CChanged(ChangedText() + ": it cannot be opened again");
    CheckUnchanged();
    // One buffer serves the pieces of every element: the first reads fault its pages in, later ones
    // find them there. Its size is the next power of two, so that elements a few bytes longer than
    // the first (as a file's leads mostly are) find it large enough.
    std::size_t largest = 0;
    for (const auto& [first, last] : where.pieces)
        largest = std::max(largest, static_cast<std::size_t>(std::min<std::uint64_t>(last - first, chunkSize)));
    if (largest > m_chunkBytes) {
        m_chunkBytes = std::min(std::bit_ceil(largest), chunkSize);
        m_chunk.reset(new char[m_chunkBytes]);
    }
    char* const chunk = m_chunk.get();
    // A reference the end of a chunk cut goes on in the next.
    bool inReference = false;
    for (const auto& [first, last] : where.pieces) {
        for (std::uint64_t at = first; at < last;) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(last - at, chunkSize));
            if (!m_file.ReadAt(at, chunk, wanted))
                throw CChanged(ChangedText());
            at += wanted;
            take(chunk, WithoutReferences(chunk, wanted, inReference), at == last);
        }
    }
    // Bytes taken from a file that changed meanwhile may belong to either state of it.
    CheckUnchanged();
}

std::string CWaveformFile::Text(const WaveformPieces& where)
{
    std::uint64_t length = 0;
    for (const auto& [first, last] : where.pieces)
        length += last - first;
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    ReadPieces(where, [&](const char* bytes, std::size_t size, bool) { text.append(bytes, size); });
    return text;
}

const WaveformPieces* CWaveformFile::Find(std::size_t place, const Core::CXmlDomNodeList& counted,
                                          const Core::CXmlDomNode& element) const
{
    for (std::size_t ordinal = 0; ordinal < counted.length(); ++ordinal) {
        if (counted.item(ordinal).native() != element.native())
            continue;
        const WaveformPieces* where = m_filter.Find(place, ordinal);
        return where && !where->children ? where : nullptr;
    }
    return nullptr;
}

bool CWaveformFile::Base64Samples(const WaveformPieces& where, std::vector<std::int16_t>& samples)
{
    std::uint64_t characters = 0;
    for (const auto& [first, last] : where.pieces)
        characters += last - first;
    samples.clear();
    if (characters > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return false;
    // Without white space the text gives exactly this many samples.
    samples.reserve(static_cast<std::size_t>(characters / 4 * 3 / 2 + 2));
    Core::AdviseLargePages(samples.data(), samples.capacity() * sizeof(std::int16_t));
    SampleBytes decoder(samples);
    ReadPieces(where, [&](const char* bytes, std::size_t length, bool) { decoder.Take(bytes, length); });
    if (decoder.Finish())
        return true;
    std::vector<std::int16_t>().swap(samples);
    return false;
}

} // namespace ZEVO::InputPlugins
