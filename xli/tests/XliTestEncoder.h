#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An XLI encoder of our own: the inverse of the decompressor, written from the format, for round
// trips and benchmark streams.
namespace XliTest {

// 10-bit codes packed most significant bit first; the last byte is padded with zero bits.
std::vector<std::uint8_t> PackCodes(const std::vector<unsigned>& codes);

// LZW codes of bytes with the format's dictionary (codes 256 to 1022, then frozen), ending with
// 1023. frozen, when given, tells whether the dictionary filled up.
std::vector<unsigned> LzwCodes(const std::vector<std::uint8_t>& bytes, bool* frozen = nullptr);

// One chunk (header and LZW bytes) from the lead samples as stored (limb leads as residuals).
std::vector<std::uint8_t> EncodeStoredChunk(const std::vector<std::int16_t>& stored, bool* frozen = nullptr);

// A chunk from the header fields and the code stream as given, for hand-made broken chunks.
std::vector<std::uint8_t> RawChunk(std::int32_t length, std::int16_t term, const std::vector<std::uint8_t>& lzw);

// The stored form of up to 16 leads: slots 2 to 5 (III, aVR, aVL, aVF) become residuals against
// what the decoder derives from I and II.
std::vector<std::vector<std::int16_t>> StoredLeads(const std::vector<std::vector<std::int16_t>>& leads);

// A whole stream: one chunk per lead, limb leads stored as residuals.
std::vector<std::uint8_t> EncodeStream(const std::vector<std::vector<std::int16_t>>& leads);

// Sixteen leads of n samples that look like a 12-lead ECG at 500 Hz, 5 uV per unit (I, II and
// the leads derived from them consistent, V1 to V6 shaped alike, four quiet leads after them),
// with a little noise from the seed.
std::vector<std::vector<std::int16_t>> EcgLikeLeads(std::size_t n, unsigned seed);

// Base64 text of bytes, a line break after every `lineLength` characters (0: none).
std::string Base64(const std::vector<std::uint8_t>& bytes, std::size_t lineLength = 0);

} // namespace XliTest
