/*
 * Decodes the 512-byte header record and derives what the sample reader needs from it.
 * ParseIshneHeader walks the record with a cursor, while DefaultHeaderBytes writes into the same
 * layout by offset, so the two must agree. CheckLayout tests the size, lead and rate fields before
 * it computes a frame count; the resolution is tested apart, lead by lead, in UnitsPerMillivolt.
 */
#include "Lib-PluginSystem/InputPlugins/Beltrane/IshneHeader.h"

#include "core/StringConversion.h"

#include <boost/crc.hpp>

#include <cstring>
#include <stdexcept>

namespace ZEVO::Beltrane {

namespace {

// Reads the record front to back; every field lies inside the 512 bytes by construction, and
// the cursor refuses to step past them all the same.
class CRecordCursor
{
public:
    explicit CRecordCursor(const HeaderRecordBytes& bytes) : m_bytes(bytes) {}

    std::int16_t Int16()
    {
        const unsigned char* at = Take(2);
        // Low byte first: F7 FF becomes 0xFFF7, which is -9 as a signed value.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
    }

    std::int32_t Int32()
    {
        const unsigned char* at = Take(4);
        // The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more does
        // not shift into an int's sign bit.
        const std::uint32_t value = std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
                                    (std::uint32_t(at[3]) << 24);
        return static_cast<std::int32_t>(value);
    }

    template <std::size_t N>
    void Int16s(std::array<std::int16_t, N>& values)
    {
        for (auto& value : values)
            value = Int16();
    }

    // width bytes; the text ends at the first zero byte.
    std::string Text(std::size_t width)
    {
        const char* at = reinterpret_cast<const char*>(Take(width));
        // strnlen stops at width, so a field filled to its last byte needs no zero.
        return std::string(at, strnlen(at, width));
    }

private:
    const unsigned char* Take(std::size_t width)
    {
        // m_position stays at or below the size, so the subtraction cannot wrap.
        if (width > m_bytes.size() - m_position)
            throw std::logic_error("ISHNE header field beyond the record");
        const unsigned char* at = m_bytes.data() + m_position;
        m_position += width;
        return at;
    }

    // A reference, so the record's bytes must outlive the cursor.
    const HeaderRecordBytes& m_bytes;
    std::size_t m_position = 0;
};

// The reverse of CRecordCursor::Int16: -9 is stored as F7 FF.
void PutInt16(HeaderRecordBytes& bytes, std::size_t at, std::int16_t value)
{
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[at] = static_cast<unsigned char>(bits & 0xFF);
    bytes[at + 1] = static_cast<unsigned char>(bits >> 8);
}

} // namespace

void RequireIshneMagic(const char* bytes, std::size_t count, const std::string& path)
{
    if (count >= MagicSize && std::memcmp(bytes, IshneMagic, MagicSize) != 0)
        throw std::runtime_error("'" + path + "' is not an ISHNE file: it does not begin with " + IshneMagic);
}

IshneHeader ParseIshneHeader(const HeaderRecordBytes& bytes)
{
    // Each read moves the cursor, so the order below is the record's layout: 18 bytes of numbers,
    // 100 of texts, then sex at 118. A field added or left out shifts all that follow.
    CRecordCursor cursor(bytes);
    IshneHeader header;
    header.varBlockSize = cursor.Int32();
    header.ecgSampleCount = cursor.Int32();
    header.varBlockOffset = cursor.Int32();
    header.ecgBlockOffset = cursor.Int32();
    header.fileVersion = cursor.Int16();
    header.firstName = cursor.Text(40);
    header.lastName = cursor.Text(40);
    header.subjectId = cursor.Text(20);
    header.sex = cursor.Int16();
    header.race = cursor.Int16();
    cursor.Int16s(header.birthDate);
    cursor.Int16s(header.recordDate);
    cursor.Int16s(header.fileDate);
    cursor.Int16s(header.startTime);
    header.leadCount = cursor.Int16();
    cursor.Int16s(header.leadCodes);
    cursor.Int16s(header.leadQuality);
    cursor.Int16s(header.resolution);
    header.pacemaker = cursor.Int16();
    header.recorderType = cursor.Text(40);
    header.sampleRate = cursor.Int16();
    // Proprietary (80 bytes), copyright (80) and reserved (88) are not used.
    return header;
}

HeaderRecordBytes DefaultHeaderBytes()
{
    // Offsets within the record (the file offset less 10); everything else is zero.
    HeaderRecordBytes bytes{};
    PutInt16(bytes, 8, 522); // variable-block offset, an int32 whose high half is zero
    PutInt16(bytes, 16, 1);  // file version
    for (std::size_t at : {122u, 124u, 126u, 128u, 130u, 132u, 134u, 136u, 138u})
        PutInt16(bytes, at, NotGiven); // birth, recording and file dates
    // The twelfth code lands at 148 + 22 = 170, just before the first quality at 172.
    for (std::size_t lead = 0; lead < MaxLeads; ++lead) {
        PutInt16(bytes, 148 + 2 * lead, NotGiven); // lead code
        PutInt16(bytes, 172 + 2 * lead, NotGiven); // lead quality
    }
    return bytes;
}

std::uint16_t IshneChecksum(const unsigned char* bytes, std::size_t size)
{
    boost::crc_ccitt_type crc; // 0x1021, start 0xFFFF, unreflected, no final XOR
    crc.process_bytes(bytes, size);
    return crc.checksum();
}

std::string IshneTextToUtf8(const std::string& text)
{
    std::wstring wide;
    // The conversion serves as a test for valid UTF-8; the wide text itself is not used.
    if (Core::StringToWString(text, wide, Core::CP_UTF8))
        return text;
    std::string utf8;
    // Unsigned, because a negative char would pass the test for ASCII. Latin-1 FC becomes C3 BC:
    // 0xC0 | 3 and 0x80 | 0x3C.
    for (unsigned char c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}


IshneLayout CheckLayout(const IshneHeader& header, std::int64_t fileSize)
{
    if (header.varBlockSize < 0)
        throw std::runtime_error("Invalid VarBlock size: " + std::to_string(header.varBlockSize));
    // VarBlockStart is 64 bits wide, so the sum cannot overflow. A block that ends exactly at the
    // file's end passes and leaves 0 frames.
    if (VarBlockStart + header.varBlockSize > fileSize)
        throw std::runtime_error("Cannot read VarBlock from file");
    if (header.leadCount < 1 || header.leadCount > MaxLeads)
        throw std::runtime_error("Invalid number of leads: " + std::to_string(header.leadCount) + " (1 to 12 allowed)");
    if (header.sampleRate <= 0)
        throw std::runtime_error("Invalid sampling rate: " + std::to_string(header.sampleRate) + " Hz");
    IshneLayout layout;
    layout.ecgBlockOffset = VarBlockStart + header.varBlockSize;
    // The division needs the lead check above. A partial last frame is dropped: 20 bytes of 3
    // leads are 3 frames and 2 bytes left over.
    layout.framesInFile = (fileSize - layout.ecgBlockOffset) / (2 * std::int64_t(header.leadCount));
    return layout;
}

std::uint16_t UnitsPerMillivolt(const IshneHeader& header, int index)
{
    // at() throws std::out_of_range for an index outside the twelve slots.
    const int nanovolts = header.resolution.at(static_cast<std::size_t>(index));
    // 16 nV gives 62,500 units per mV; 15 nV would give 66,666, more than the model holds.
    if (nanovolts < 16)
        throw std::runtime_error("Invalid amplitude resolution of lead " + std::to_string(index + 1) + ": " +
                                 std::to_string(nanovolts) + " nV");
    // The result is at least 30, since a resolution cannot exceed 32767 nV; 3000 nV gives 333.
    return static_cast<std::uint16_t>(1000000 / nanovolts);
}

} // namespace ZEVO::Beltrane
