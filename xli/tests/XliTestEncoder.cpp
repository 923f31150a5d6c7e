/*
 * Turns lead samples into an XLI stream and makes synthetic ECG data to feed it. EncodeStream
 * first replaces four limb leads by residuals, then codes each lead on its own: second
 * differences, high bytes split from low bytes, LZW codes, 10-bit packing, and last the 8-byte
 * header. RawChunk joins header and payload without checking them, so tests can also call it
 * directly with inconsistent values. The functions share no state, and the random generator lives
 * inside one call.
 */
#include "xli/tests/XliTestEncoder.h"

#include <cmath>
#include <map>
#include <random>
#include <utility>

namespace XliTest {

std::vector<std::uint8_t> PackCodes(const std::vector<unsigned>& codes)
{
    // At most 7 bits wait between codes, so 17 are live at once; older bits shifted off the top of
    // the 32-bit word were already written. The single code 1023 gives FF, then C0 after padding.
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int held = 0;
    for (unsigned code : codes) {
        bits = (bits << 10) | (code & 0x3FF);
        held += 10;
        while (held >= 8) {
            out.push_back(static_cast<std::uint8_t>(bits >> (held - 8)));
            held -= 8;
        }
    }
    if (held > 0)
        out.push_back(static_cast<std::uint8_t>(bits << (8 - held)));
    return out;
}

std::vector<unsigned> LzwCodes(const std::vector<std::uint8_t>& bytes, bool* frozen)
{
    std::vector<unsigned> codes;
    std::map<std::pair<unsigned, std::uint8_t>, unsigned> dictionary;
    unsigned next = 256;
    if (!bytes.empty()) {
        // `current` is the code of the longest match so far, and a code goes out only when the
        // next byte can't extend it. Three bytes of 65 give 65, 256, 1023. Empty input gives 1023
        // alone.
        unsigned current = bytes[0];
        for (std::size_t k = 1; k < bytes.size(); ++k) {
            const auto found = dictionary.find({current, bytes[k]});
            if (found != dictionary.end()) {
                current = found->second;
                continue;
            }
            codes.push_back(current);
            // 1023 must never be assigned to a sequence because it ends the stream. Once 1022 is
            // used, matching goes on with the entries already there.
            if (next <= 1022)
                dictionary[{current, bytes[k]}] = next++;
            current = bytes[k];
        }
        codes.push_back(current);
    }
    codes.push_back(1023);
    // True as soon as 1022 has been assigned, even if no byte follows.
    if (frozen)
        *frozen = next > 1022;
    return codes;
}

std::vector<std::uint8_t> RawChunk(std::int32_t length, std::int16_t term, const std::vector<std::uint8_t>& lzw)
{
    std::vector<std::uint8_t> chunk(8);
    // Going through unsigned keeps the bit pattern of a negative length. Length and term are
    // little-endian, and length is not compared with lzw.size().
    const auto n = static_cast<std::uint32_t>(length);
    chunk[0] = static_cast<std::uint8_t>(n);
    chunk[1] = static_cast<std::uint8_t>(n >> 8);
    chunk[2] = static_cast<std::uint8_t>(n >> 16);
    chunk[3] = static_cast<std::uint8_t>(n >> 24);
    chunk[4] = 1;
    chunk[5] = 0;
    chunk[6] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(term));
    chunk[7] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(term) >> 8);
    chunk.insert(chunk.end(), lzw.begin(), lzw.end());
    return chunk;
}

std::vector<std::uint8_t> EncodeStoredChunk(const std::vector<std::int16_t>& s, bool* frozen)
{
    // Undo the predictor: s[k] = 2 s[k-1] - s[k-2] - d(k) with d(2) the header term and d(k) the
    // value at k - 1 minus 64; everything modulo 2^16.
    const std::size_t n = s.size();
    // For samples 10, 12, 15, 17 the term is 24 - 10 - 15 = -1 and raw becomes 10, 12, 65, 0. Each
    // difference sits one place before its sample, so with three or more samples the last entry
    // stays 0.
    std::vector<std::uint16_t> raw(n, 0);
    std::int16_t term = 0;
    const auto second = [&](std::size_t k) {
        return static_cast<std::uint16_t>(2 * s[k - 1] - s[k - 2] - s[k]);
    };
    if (n > 0)
        raw[0] = static_cast<std::uint16_t>(s[0]);
    if (n > 1)
        raw[1] = static_cast<std::uint16_t>(s[1]);
    if (n > 2)
        term = static_cast<std::int16_t>(second(2));
    for (std::size_t k = 3; k < n; ++k)
        raw[k - 1] = static_cast<std::uint16_t>(second(k) + 64);
    // All high bytes come first, then all low bytes. Small values share the same high byte, which
    // gives LZW long repeats.
    std::vector<std::uint8_t> bytes(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        bytes[k] = static_cast<std::uint8_t>(raw[k] >> 8);
        bytes[n + k] = static_cast<std::uint8_t>(raw[k]);
    }
    const std::vector<std::uint8_t> lzw = PackCodes(LzwCodes(bytes, frozen));
    // The length field counts the packed bytes only, without the 8 header bytes.
    return RawChunk(static_cast<std::int32_t>(lzw.size()), term, lzw);
}

std::vector<std::vector<std::int16_t>> StoredLeads(const std::vector<std::vector<std::int16_t>>& leads)
{
    std::vector<std::vector<std::int16_t>> stored = leads;
    for (std::size_t slot = 2; slot < 6 && slot < leads.size(); ++slot) {
        for (std::size_t k = 0; k < leads[slot].size(); ++k) {
            // Predictions read the original `leads`, since stored[2] already holds a residual when
            // later slots are computed. Leads 0 to 2 must be at least as long as the lead in this
            // slot.
            const int i = leads[0][k], ii = leads[1][k], iii = leads[2][k], x = leads[slot][k];
            int residual = 0;
            // Each residual is prediction minus sample, and the halves truncate toward zero. With
            // I = 100, II = 161, III = 61 and a sample of 20 in slot 4, the prediction is 39 / 2 =
            // 19 and the residual -1.
            switch (slot) {
            case 2: residual = ii - i - x; break;
            case 3: residual = -x - (i + ii) / 2; break;
            case 4: residual = (i - iii) / 2 - x; break;
            default: residual = (ii + iii) / 2 - x; break;
            }
            stored[slot][k] = static_cast<std::int16_t>(residual);
        }
    }
    return stored;
}

std::vector<std::uint8_t> EncodeStream(const std::vector<std::vector<std::int16_t>>& leads)
{
    std::vector<std::uint8_t> stream;
    for (const auto& lead : StoredLeads(leads)) {
        // Chunks follow each other with no separator; the length in each header tells where the
        // next begins.
        const auto chunk = EncodeStoredChunk(lead);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    return stream;
}

std::vector<std::vector<std::int16_t>> EcgLikeLeads(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    const double rate = 500.0;
    const double rr = 0.8; // s, 75 per minute
    // One beat as a sum of bumps: (centre s, width s, amplitude uV).
    const auto beat = [](double t, double p, double q, double r, double s, double tw) {
        const auto bump = [t](double centre, double width, double amplitude) {
            const double z = (t - centre) / width;
            return amplitude * std::exp(-0.5 * z * z);
        };
        return bump(0.20, 0.025, p) + bump(0.28, 0.008, q) + bump(0.30, 0.010, r) + bump(0.32, 0.008, s) +
               bump(0.55, 0.045, tw);
    };
    // Slots 12 to 15 are never written below and stay zero.
    std::vector<std::vector<std::int16_t>> leads(16, std::vector<std::int16_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const double time = k / rate;
        const double t = std::fmod(time, rr);
        const double wander = 60.0 * std::sin(2 * 3.14159265358979 * 0.3 * time);
        // The order of the noise draws fixes the output for a seed, so an added or moved draw
        // changes the samples after it. Exact values may also differ between standard libraries,
        // which implement normal_distribution differently.
        const double leadI = beat(t, 60, -40, 700, -100, 150) + wander + noise(random);
        const double leadII = beat(t, 100, -60, 1100, -200, 250) + 0.5 * wander + noise(random);
        const auto unit = [](double microvolts) { return static_cast<std::int16_t>(std::lround(microvolts / 5.0)); };
        const int i = unit(leadI), ii = unit(leadII);
        leads[0][k] = static_cast<std::int16_t>(i);
        leads[1][k] = static_cast<std::int16_t>(ii);
        // The noise has a deviation of 0.4 units here, so it mostly rounds to 0 and now and then
        // leaves a small residual in slot 2.
        leads[2][k] = static_cast<std::int16_t>(ii - i + std::lround(noise(random) / 5.0));
        leads[3][k] = static_cast<std::int16_t>(-(i + ii) / 2);
        leads[4][k] = static_cast<std::int16_t>(i - ii / 2);
        leads[5][k] = static_cast<std::int16_t>(ii - i / 2);
        for (int v = 0; v < 6; ++v)
            leads[6 + v][k] = unit(beat(t, 50, -100 + 40 * v, 300 + 250 * v, -900 + 150 * v, 100 + 60 * v) +
                                   wander + noise(random));
    }
    return leads;
}

std::string Base64(const std::vector<std::uint8_t>& bytes, std::size_t lineLength)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t onLine = 0;
    const auto put = [&](char c) {
        // The break is written only when another character follows, so the text never ends in one.
        // Padding characters count toward the line.
        if (lineLength && onLine == lineLength) {
            text += "\r\n";
            onLine = 0;
        }
        text += c;
        ++onLine;
    };
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        const std::uint32_t a = bytes[k];
        // Missing bytes count as zero in the group, and '=' then replaces the characters that hold
        // none of the input. The single byte 77 gives "TQ==".
        const std::uint32_t b = k + 1 < bytes.size() ? bytes[k + 1] : 0;
        const std::uint32_t c = k + 2 < bytes.size() ? bytes[k + 2] : 0;
        const std::uint32_t group = a << 16 | b << 8 | c;
        put(alphabet[group >> 18 & 63]);
        put(alphabet[group >> 12 & 63]);
        put(k + 1 < bytes.size() ? alphabet[group >> 6 & 63] : '=');
        put(k + 2 < bytes.size() ? alphabet[group & 63] : '=');
    }
    return text;
}

} // namespace XliTest
