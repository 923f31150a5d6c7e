/*
 * Serialises an ISHNE file description into bytes, builds a consistent sample file, and shortens
 * an existing one. The layout is 8 magic bytes, a 2-byte checksum, the header record, the variable
 * block, then the ECG samples, with integers low byte first. The checksum covers the header record
 * and variable block but neither the magic nor the samples, so a change to a header field needs a
 * new checksum. The fixed offsets used for cutting must match the order in which the fields are
 * written.
 */
#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFileWriter.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ZEVO::Beltrane::Testing {

namespace {

// Going through the unsigned type makes the shift bring in zeros for negative values: -9 becomes
// 0xFFF7 and is written as F7 FF.
void PutInt16(std::string& out, std::int16_t value)
{
    const auto bits = static_cast<std::uint16_t>(value);
    out += static_cast<char>(bits & 0xFF);
    out += static_cast<char>(bits >> 8);
}

void PutInt32(std::string& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((bits >> shift) & 0xFF);
}

// Fills exactly width bytes, so the fields after it keep their offsets: longer text is cut,
// shorter text is padded with zeros, and text of full width has no terminator.
void PutText(std::string& out, const std::string& text, std::size_t width)
{
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    out += field;
}

template <std::size_t N>
void PutInt16s(std::string& out, const std::array<std::int16_t, N>& values)
{
    for (std::int16_t value : values)
        PutInt16(out, value);
}

// The unsigned char casts keep a byte such as 0xF7 from being sign-extended over the other half.
// Input that is too short throws std::out_of_range through at().
std::int16_t Int16At(const std::string& bytes, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                     (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

std::int32_t Int32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return static_cast<std::int32_t>(value);
}

} // namespace

// Bytes enter at the high end of the register, most significant bit first. Empty input returns the
// start value 0xFFFF.
std::uint16_t Crc16CcittFalse(const std::string& bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (unsigned char byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::string ToBytes(const IshneFile& file)
{
    const IshneHeader& h = file.header;
    std::string protectedPart;
    // From here the order of calls fixes the file offsets: after the 10 bytes of magic and
    // checksum, this size lands at 10, the sample count at 14, the lead count at 156 and the rate
    // at 272.
    PutInt32(protectedPart, h.varBlockSize);
    PutInt32(protectedPart, h.ecgSampleCount);
    PutInt32(protectedPart, h.varBlockOffset);
    PutInt32(protectedPart, h.ecgBlockOffset);
    PutInt16(protectedPart, h.fileVersion);
    PutText(protectedPart, h.firstName, 40);
    PutText(protectedPart, h.lastName, 40);
    PutText(protectedPart, h.subjectId, 20);
    PutInt16(protectedPart, h.sex);
    PutInt16(protectedPart, h.race);
    PutInt16s(protectedPart, h.birthDate);
    PutInt16s(protectedPart, h.recordDate);
    PutInt16s(protectedPart, h.fileDate);
    PutInt16s(protectedPart, h.startTime);
    PutInt16(protectedPart, h.leadCount);
    PutInt16s(protectedPart, h.leadCodes);
    PutInt16s(protectedPart, h.leadQuality);
    PutInt16s(protectedPart, h.resolution);
    PutInt16(protectedPart, h.pacemaker);
    PutText(protectedPart, h.recorderType, 40);
    PutInt16(protectedPart, h.sampleRate);
    protectedPart.resize(HeaderRecordSize, '\0'); // proprietary, copyright, reserved
    protectedPart += file.varBlock;

    std::string out(IshneMagic, MagicSize);
    // A preset checksum is stored unchanged, which lets a fixture carry a wrong one.
    PutInt16(out, static_cast<std::int16_t>(file.checksum.value_or(Crc16CcittFalse(protectedPart))));
    out += protectedPart;
    for (short sample : file.ecg)
        PutInt16(out, sample);
    return out;
}

IshneFile MakeIshneFile(const std::vector<std::int16_t>& leads, std::int16_t rate, int frames,
                        const std::function<short(int slot, int frame)>& sample)
{
    IshneFile file;
    IshneHeader& h = file.header;
    h.ecgSampleCount = frames;
    // 10 bytes of magic and checksum plus the 512-byte record; the variable block is empty here.
    h.ecgBlockOffset = 522;
    h.firstName = "Ada";
    h.lastName = "Byron";
    h.subjectId = "SUBJ-7";
    h.sex = 2;
    h.race = 1;
    h.birthDate = {21, 4, 1970};
    h.recordDate = {7, 3, 2009};
    h.fileDate = {8, 3, 2009};
    h.startTime = {8, 5, 9};
    h.leadCount = static_cast<std::int16_t>(leads.size());
    for (std::size_t s = 0; s < leads.size() && s < MaxLeads; ++s) {
        h.leadCodes[s] = leads[s];
        h.leadQuality[s] = static_cast<std::int16_t>(1 + s);
        h.resolution[s] = 2500;
    }
    h.recorderType = "HolterRec 3";
    h.sampleRate = rate;
    // Slots vary fastest: with two leads, slot 1 of frame 3 is at index 3 * 2 + 1 = 7.
    for (int f = 0; f < frames; ++f)
        for (int s = 0; s < static_cast<int>(leads.size()); ++s)
            file.ecg.push_back(sample(s, f));
    return file;
}

std::string CutIshneExcerpt(const std::string& bytes, int seconds)
{
    const std::int32_t varBlock = Int32At(bytes, 10);
    const std::int16_t leads = Int16At(bytes, 156);
    const std::int16_t rate = Int16At(bytes, 272);
    if (varBlock < 0 || leads < 1 || rate < 1)
        throw std::runtime_error("not a file to cut");
    const std::size_t ecgStart = 522 + static_cast<std::size_t>(varBlock);
    const std::int32_t frames = seconds * rate;
    // Each frame takes 2 bytes per lead: 10 s at 1000 Hz with 12 leads keeps 10000 * 2 * 12 =
    // 240000 sample bytes.
    std::string out = bytes.substr(0, ecgStart + static_cast<std::size_t>(frames) * 2 * leads);
    for (int i = 0; i < 4; ++i)
        out[14 + i] = static_cast<char>((static_cast<std::uint32_t>(frames) >> (8 * i)) & 0xFF);
    // Must follow the update of the sample count, which lies inside the checksummed range.
    const std::uint16_t crc = Crc16CcittFalse(out.substr(10, ecgStart - 10));
    out[8] = static_cast<char>(crc & 0xFF);
    out[9] = static_cast<char>(crc >> 8);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode prevents newline translation, which would alter sample bytes equal to 0x0A on
    // Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, on which CutIshneExcerpt then throws.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace ZEVO::Beltrane::Testing
