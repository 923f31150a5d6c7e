#include "xli/Mirtel.h"
#include "xli/tests/XliTestEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Leads = std::vector<std::vector<int16_t>>;
using XliTest::EncodeStoredChunk;
using XliTest::EncodeStream;
using XliTest::PackCodes;
using XliTest::RawChunk;

constexpr std::size_t Samples = 5500;

std::vector<uint8_t> Concatenate(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> out;
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The classic decoder's output: 16 leads of 5,500 samples, plus a guard that must stay untouched.
struct ClassicResult {
    int result;
    std::vector<int16_t> samples;
};

ClassicResult DecodeClassic(const std::vector<uint8_t>& stream)
{
    std::vector<int16_t> out(16 * Samples + 64, 0x5A5A);
    const int result = PhilipsUncompressXLI(stream.data(), out.data());
    for (std::size_t k = 16 * Samples; k < out.size(); ++k)
        EXPECT_EQ(out[k], 0x5A5A) << "classic decoder wrote past 176,000 bytes at sample " << k;
    out.resize(16 * Samples);
    return {result, out};
}

struct CheckedResult {
    int failed;
    std::vector<int> status;
    std::vector<int16_t> samples;
};

CheckedResult DecodeChecked(const std::vector<uint8_t>& stream, int leads, std::size_t n)
{
    // Exactly sized heap buffers: the address sanitizer sees any access past them.
    std::vector<uint8_t> exact(stream);
    CheckedResult r;
    r.status.assign(static_cast<std::size_t>(leads), -1);
    r.samples.assign(static_cast<std::size_t>(leads) * n, 0x5A5A);
    r.failed = PhilipsUncompressXLIChecked(exact.data(), exact.size(), r.samples.data(), r.samples.size(), leads, n,
                                           r.status.data());
    return r;
}

std::vector<int16_t> Lead(const std::vector<int16_t>& samples, std::size_t slot, std::size_t n)
{
    return std::vector<int16_t>(samples.begin() + slot * n, samples.begin() + (slot + 1) * n);
}

std::vector<int16_t> Flatten(const Leads& leads)
{
    std::vector<int16_t> out;
    for (const auto& lead : leads)
        out.insert(out.end(), lead.begin(), lead.end());
    return out;
}

bool FitsClassic(const std::vector<uint8_t>& stream)
{
    for (std::size_t at = 0; at + 8 <= stream.size();) {
        const int32_t n = static_cast<int32_t>(stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 |
                                               static_cast<uint32_t>(stream[at + 3]) << 24);
        if (n > 12000)
            return false;
        at += 8 + static_cast<std::size_t>(n);
    }
    return true;
}

TEST(PhilipsUncompressXLI, RoundTripsSignalsThroughBothDecoders)
{
    std::mt19937 random(11);
    struct Case {
        const char* name;
        std::function<Leads()> leads;
    };
    const std::vector<Case> cases = {
        {"ECG-like", [] { return XliTest::EcgLikeLeads(Samples, 3); }},
        {"random walk",
         [&] {
             Leads leads(16, std::vector<int16_t>(Samples));
             std::uniform_int_distribution<int> step(-20, 20);
             for (auto& lead : leads) {
                 int v = 0;
                 for (auto& s : lead)
                     s = static_cast<int16_t>(v += step(random));
             }
             return leads;
         }},
        {"random full range",
         [&] {
             Leads leads(16, std::vector<int16_t>(Samples));
             for (auto& lead : leads)
                 for (auto& s : lead)
                     s = static_cast<int16_t>(random());
             return leads;
         }},
        // Second differences far beyond 16 bits: the predictor must wrap, not saturate.
        {"predictor wrap",
         [] {
             Leads leads(16, std::vector<int16_t>(Samples));
             for (std::size_t slot = 0; slot < 16; ++slot)
                 for (std::size_t k = 0; k < Samples; ++k)
                     leads[slot][k] = static_cast<int16_t>(k % 2 ? 32767 - slot : -32768 + (k * k * 37) % 5);
             return leads;
         }},
    };
    for (const Case& c : cases) {
        const Leads leads = c.leads();
        const std::vector<uint8_t> stream = EncodeStream(leads);
        const CheckedResult checked = DecodeChecked(stream, 16, Samples);
        EXPECT_EQ(checked.failed, 0) << c.name;
        EXPECT_EQ(checked.samples, Flatten(leads)) << c.name;
        if (FitsClassic(stream)) {
            const ClassicResult classic = DecodeClassic(stream);
            EXPECT_EQ(classic.result, 88000) << c.name;
            EXPECT_EQ(classic.samples, Flatten(leads)) << c.name;
        } else {
            EXPECT_STREQ(c.name, "random full range") << "only incompressible data outgrows 12,000 bytes";
        }
    }
}

// Each lead decoded into a room of its own of sizes[l] samples (filled with 0x5A5A first), as
// PhilipsUncompressXLILeads takes them; counts[l] the samples it decoded into room l.
struct Rooms {
    std::vector<std::vector<int16_t>> rooms;
    std::vector<size_t> counts;
};

Rooms DecodeIntoRooms(const std::vector<uint8_t>& stream, const std::vector<size_t>& sizes, std::size_t n)
{
    Rooms r{std::vector<std::vector<int16_t>>(16), sizes};
    int16_t* out[16];
    for (std::size_t l = 0; l < 16; ++l) {
        r.rooms[l].assign(sizes[l], 0x5A5A);
        out[l] = r.rooms[l].data();
    }
    int status[16];
    PhilipsUncompressXLILeads(stream.data(), stream.size(), out, r.counts.data(), 16, n, status);
    return r;
}

// Each lead is rebuilt in the storage its bytes were decoded into, with some high bytes kept aside
// until their place is passed; a lead given less room than its chunk decodes to is rebuilt byte by
// byte instead. Both must give the encoded samples at every short length, where the two halves of
// a lead's bytes meet early, and at lengths around a power of two.
TEST(PhilipsUncompressXLIChecked, LeadsOfEveryShortLengthDecodeToTheirSamplesOnBothRoads)
{
    std::mt19937 random(29);
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 256u, 257u, 1001u}) {
        // Values over the whole range, so that every high byte differs from its neighbours.
        Leads leads(16, std::vector<int16_t>(n));
        for (auto& lead : leads)
            for (auto& sample : lead)
                sample = static_cast<int16_t>(random());
        const std::vector<uint8_t> stream = EncodeStream(leads);
        const CheckedResult whole = DecodeChecked(stream, 16, n);
        EXPECT_EQ(whole.failed, 0) << n;
        EXPECT_EQ(whole.samples, Flatten(leads)) << n;

        // Lead I given one sample less room: it keeps its first n - 1 samples, and the leads built
        // from it end there too.
        if (n < 2)
            continue;
        std::vector<size_t> sizes(16);
        ASSERT_EQ(PhilipsXLIDecodedSamples(stream.data(), stream.size(), 16, sizes.data()), 0) << n;
        sizes[0] = n - 1;
        const auto [rooms, counts] = DecodeIntoRooms(stream, sizes, n);
        for (std::size_t l = 0; l < 16; ++l) {
            const bool fromI = l == 0 || (l >= 2 && l <= 5); // aVF through III
            EXPECT_EQ(counts[l], fromI ? n - 1 : n) << n << " lead " << l;
            EXPECT_TRUE(std::equal(rooms[l].begin(), rooms[l].begin() + static_cast<std::ptrdiff_t>(counts[l]),
                                   leads[l].begin()))
                << n << " lead " << l;
        }
    }
}

// A lead is rebuilt in its place a block of samples at a time, the high bytes its block's bytes hold
// kept aside first, each block ending at the end of the room kept aside and before that room would
// overwrite a high byte not yet read. Limb leads built from a shorter lead I rebuild only part of
// their samples. Leads longer than a block, around a block's and the middle's samples, with lead I
// cut before, at and after the middle, must give the encoded samples and missing ones after.
TEST(PhilipsUncompressXLIChecked, LeadsRebuiltInPlaceAcrossBlocksAndCutsKeepTheirSamples)
{
    std::mt19937 random(41);
    for (std::size_t n : {1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 2052u, 4100u, 5500u, 10007u}) {
        Leads leads(16, std::vector<int16_t>(n));
        for (auto& lead : leads)
            for (auto& sample : lead)
                sample = static_cast<int16_t>(random());
        const std::vector<uint8_t> stream = EncodeStream(leads);
        for (std::size_t cut : {n - 1, n / 2 + 3, n / 2 + 1, n / 2, n / 2 - 2, std::size_t{1025}, std::size_t{1024},
                                std::size_t{3}, std::size_t{1}}) {
            if (cut >= n)
                continue;
            std::vector<size_t> sizes(16, n);
            sizes[0] = cut;
            const auto [rooms, counts] = DecodeIntoRooms(stream, sizes, n);
            for (std::size_t l = 0; l < 16; ++l) {
                const bool fromI = l == 0 || (l >= 2 && l <= 5); // aVF through III
                const std::size_t kept = fromI ? cut : n;
                ASSERT_EQ(counts[l], kept) << n << " cut at " << cut << ", lead " << l;
                std::vector<int16_t> expected(leads[l].begin(), leads[l].begin() + static_cast<std::ptrdiff_t>(kept));
                expected.resize(rooms[l].size(), -32768);
                EXPECT_EQ(rooms[l], expected) << n << " cut at " << cut << ", lead " << l;
            }
        }
    }
}

TEST(PhilipsUncompressXLI, EcgLikeChunksFillTheDictionaryAndDecodeOnFrozen)
{
    bool frozen = false;
    const Leads leads = XliTest::EcgLikeLeads(Samples, 5);
    EncodeStoredChunk(XliTest::StoredLeads(leads)[6], &frozen);
    EXPECT_TRUE(frozen) << "the round trips would not reach codes after 1022";
}

TEST(PhilipsUncompressXLI, RebuildsLimbLeadsFromResidualsTruncatingTowardZero)
{
    // Stored: I, II, then zero residuals. Derived: III = II - I, aVR = -(I + II) / 2,
    // aVL = (I - III) / 2, aVF = (II + III) / 2, each "/ 2" truncating toward zero.
    struct Case {
        int16_t i, ii;
        int16_t iii, avr, avl, avf;
    };
    for (const Case& c : {Case{3, 4, 1, -3, 1, 2}, Case{-3, -4, -1, 3, -1, -2}, Case{-3, 6, 9, -1, -6, 7}}) {
        std::vector<std::vector<uint8_t>> chunks;
        for (int slot = 0; slot < 16; ++slot) {
            const int16_t stored = slot == 0 ? c.i : (slot == 1 ? c.ii : static_cast<int16_t>(slot >= 6 ? slot : 0));
            chunks.push_back(EncodeStoredChunk(std::vector<int16_t>(Samples, stored)));
        }
        const std::vector<uint8_t> stream = Concatenate(chunks);
        const std::vector<int16_t> expected = {c.i, c.ii, c.iii, c.avr, c.avl, c.avf, 6, 7};
        const ClassicResult classic = DecodeClassic(stream);
        const CheckedResult checked = DecodeChecked(stream, 16, Samples);
        for (std::size_t slot = 0; slot < expected.size(); ++slot) {
            EXPECT_EQ(classic.samples[slot * Samples + Samples - 1], expected[slot]) << "slot " << slot << " I " << c.i;
            EXPECT_EQ(Lead(checked.samples, slot, Samples), std::vector<int16_t>(Samples, expected[slot]))
                << "slot " << slot << " I " << c.i;
        }
    }
}

// The limb leads are rebuilt several samples at a time: at every sample, whatever its neighbours,
// each must follow the rule of one sample in whole numbers, its halves truncated toward zero and
// its result kept as 16 bits, also where a sum or a difference leaves 16 bits. The leads cycle
// through the edges of 16 bits with periods that put every pair of values at every place.
TEST(PhilipsUncompressXLI, LimbLeadsAtTheEdgesOfSixteenBitsFollowTheRuleAtEverySample)
{
    const int16_t edges[] = {-32768, -32767, -2, -1, 0, 1, 2, 32766, 32767};
    const std::size_t count = std::size(edges);
    Leads stored(16, std::vector<int16_t>(Samples));
    for (std::size_t k = 0; k < Samples; ++k) {
        // I, II and the residuals of III, aVR, aVL and aVF.
        const std::size_t periods[] = {1, count, count * count, 7, 5, 3};
        for (std::size_t slot = 0; slot < 6; ++slot)
            stored[slot][k] = edges[(k / periods[slot] + slot) % count];
    }
    Leads expected = stored;
    for (std::size_t k = 0; k < Samples; ++k) {
        const int i = stored[0][k], ii = stored[1][k];
        const int iii = static_cast<int16_t>(ii - i - stored[2][k]);
        expected[2][k] = static_cast<int16_t>(iii);
        expected[3][k] = static_cast<int16_t>(-stored[3][k] - (i + ii) / 2);
        expected[4][k] = static_cast<int16_t>((i - iii) / 2 - stored[4][k]);
        expected[5][k] = static_cast<int16_t>((ii + iii) / 2 - stored[5][k]);
    }
    std::vector<std::vector<uint8_t>> chunks;
    for (const auto& lead : stored)
        chunks.push_back(EncodeStoredChunk(lead));
    const std::vector<uint8_t> stream = Concatenate(chunks);
    ASSERT_TRUE(FitsClassic(stream));
    const ClassicResult classic = DecodeClassic(stream);
    const CheckedResult checked = DecodeChecked(stream, 16, Samples);
    EXPECT_EQ(classic.result, 88000);
    EXPECT_EQ(checked.failed, 0);
    for (std::size_t slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(Lead(classic.samples, slot, Samples), expected[slot]) << "classic, slot " << slot;
        EXPECT_EQ(Lead(checked.samples, slot, Samples), expected[slot]) << "checked, slot " << slot;
    }
}

TEST(PhilipsUncompressXLI, CodeNotYetInTheDictionaryRepeatsThePreviousString)
{
    // "A", then 256 before it is assigned: "A" + "A"; then "A": four bytes, two samples.
    const std::vector<uint8_t> lzw = PackCodes({'A', 256, 'A', 1023});
    const std::vector<uint8_t> chunk = RawChunk(static_cast<int32_t>(lzw.size()), 0, lzw);
    const CheckedResult checked = DecodeChecked(chunk, 1, 2);
    EXPECT_EQ(checked.failed, 0);
    EXPECT_EQ(checked.samples, (std::vector<int16_t>{0x4141, 0x4141}));
}

// Lead slots 6 to 15 pass through unchanged: each holds its slot number, so a shifted lead shows.
std::vector<std::vector<uint8_t>> NumberedChunks()
{
    std::vector<std::vector<uint8_t>> chunks;
    for (int slot = 0; slot < 16; ++slot)
        chunks.push_back(EncodeStoredChunk(std::vector<int16_t>(Samples, static_cast<int16_t>(100 + slot))));
    return chunks;
}

TEST(PhilipsUncompressXLI, ChunkLengthOutOfRangeStopsTheClassicDecoder)
{
    for (int32_t length : {-1, 12001}) {
        auto chunks = NumberedChunks();
        chunks[3] = RawChunk(length, 0, std::vector<uint8_t>(12001 + 64, 0));
        const ClassicResult classic = DecodeClassic(Concatenate(chunks));
        EXPECT_EQ(classic.result, -1) << length;
        EXPECT_EQ(Lead(classic.samples, 1, Samples), std::vector<int16_t>(Samples, 101)) << "decoded chunks stay";
    }
}

TEST(PhilipsUncompressXLI, EmptyChunkIsAcceptedAndTheNextTakesItsPlace)
{
    auto chunks = NumberedChunks();
    chunks[7] = RawChunk(0, 0, {});
    const ClassicResult classic = DecodeClassic(Concatenate(chunks));
    EXPECT_EQ(classic.result, 15 * 5500);
    EXPECT_EQ(Lead(classic.samples, 7, Samples), std::vector<int16_t>(Samples, 108));

    // The checked decoder reports the empty chunk and keeps every other lead in its own slot.
    const CheckedResult checked = DecodeChecked(Concatenate(chunks), 16, Samples);
    EXPECT_EQ(checked.failed, 1);
    EXPECT_EQ(checked.status[7], XLI_CHUNK_SIZE);
    EXPECT_EQ(Lead(checked.samples, 7, Samples), std::vector<int16_t>(Samples, -32768));
    EXPECT_EQ(Lead(checked.samples, 8, Samples), std::vector<int16_t>(Samples, 108));
}

// A chunk whose codes build a prefix cycle (257 -> 300 -> 257) and then expand it: code 300 comes
// before it is assigned, 257 is given the prefix 300, and 300 is later assigned the prefix 257.
std::vector<uint8_t> CycleChunk()
{
    std::vector<unsigned> codes = {'A', 300};
    for (int k = 0; k < 42; ++k)
        codes.push_back('B');
    codes.insert(codes.end(), {257, 'B', 257, 1023});
    const std::vector<uint8_t> lzw = PackCodes(codes);
    return RawChunk(static_cast<int32_t>(lzw.size()), 0, lzw);
}

TEST(PhilipsUncompressXLI, WalkPastFourThousandLinksYieldsNothingForThatChunk)
{
    auto chunks = NumberedChunks();
    chunks[0] = CycleChunk();
    const std::vector<uint8_t> stream = Concatenate(chunks);
    const ClassicResult classic = DecodeClassic(stream);
    EXPECT_EQ(classic.result, 15 * 5500);
    // The classic decoder goes on without an error and every later lead moves up one slot.
    EXPECT_EQ(Lead(classic.samples, 14, Samples), std::vector<int16_t>(Samples, 115));

    // The checked decoder refuses the chunk's first impossible code, says so, and keeps the slots.
    const CheckedResult checked = DecodeChecked(stream, 16, Samples);
    EXPECT_EQ(checked.status[0], XLI_CHUNK_BAD_CODE);
    EXPECT_STREQ(PhilipsXLIChunkStatusText(checked.status[0]), "the chunk holds an LZW code that cannot occur");
    EXPECT_EQ(checked.status[1], XLI_CHUNK_OK);
    for (int slot : {2, 3, 4, 5})
        EXPECT_EQ(checked.status[slot], XLI_CHUNK_SOURCE_FAILED) << slot;
    EXPECT_EQ(checked.failed, 5);
    EXPECT_EQ(Lead(checked.samples, 15, Samples), std::vector<int16_t>(Samples, 115));
}

TEST(PhilipsUncompressXLIChecked, ReportsBrokenChunksInTheirOwnSlots)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<std::vector<uint8_t>>&)> damage;
        std::vector<int> status; // slots 6 to 9
    };
    const std::vector<Case> cases = {
        {"negative length", [](auto& c) { c[7] = RawChunk(-1, 0, {}); },
         {XLI_CHUNK_OK, XLI_CHUNK_BAD_LENGTH, XLI_CHUNK_UNREACHABLE, XLI_CHUNK_UNREACHABLE}},
        {"length past the end", [](auto& c) { c[7] = RawChunk(1 << 20, 0, {1, 2, 3}); c.resize(8); },
         {XLI_CHUNK_OK, XLI_CHUNK_TRUNCATED, XLI_CHUNK_UNREACHABLE, XLI_CHUNK_UNREACHABLE}},
        {"stream ends after a chunk", [](auto& c) { c.resize(8); },
         {XLI_CHUNK_OK, XLI_CHUNK_OK, XLI_CHUNK_MISSING, XLI_CHUNK_UNREACHABLE}},
        {"too many samples", [](auto& c) { c[7] = EncodeStoredChunk(std::vector<int16_t>(Samples + 1, 107)); },
         {XLI_CHUNK_OK, XLI_CHUNK_SIZE, XLI_CHUNK_OK, XLI_CHUNK_OK}},
        {"many times the samples",
         [](auto& c) { c[7] = EncodeStoredChunk(std::vector<int16_t>(9 * Samples + 3, 107)); },
         {XLI_CHUNK_OK, XLI_CHUNK_SIZE, XLI_CHUNK_OK, XLI_CHUNK_OK}},
        {"too few samples", [](auto& c) { c[7] = EncodeStoredChunk(std::vector<int16_t>(Samples - 1, 107)); },
         {XLI_CHUNK_OK, XLI_CHUNK_SIZE, XLI_CHUNK_OK, XLI_CHUNK_OK}},
        {"first code not a byte", [](auto& c) {
             const auto lzw = PackCodes({300, 1023});
             c[7] = RawChunk(static_cast<int32_t>(lzw.size()), 0, lzw);
         },
         {XLI_CHUNK_OK, XLI_CHUNK_BAD_CODE, XLI_CHUNK_OK, XLI_CHUNK_OK}},
        {"code beyond the next one", [](auto& c) {
             const auto lzw = PackCodes({'A', 'B', 260, 1023});
             c[7] = RawChunk(static_cast<int32_t>(lzw.size()), 0, lzw);
         },
         {XLI_CHUNK_OK, XLI_CHUNK_BAD_CODE, XLI_CHUNK_OK, XLI_CHUNK_OK}},
    };
    for (const Case& c : cases) {
        auto chunks = NumberedChunks();
        c.damage(chunks);
        const CheckedResult r = DecodeChecked(Concatenate(chunks), 10, Samples);
        const std::vector<int> status(r.status.begin() + 6, r.status.end());
        EXPECT_EQ(status, c.status) << c.name;
        for (int slot = 0; slot < 10; ++slot) {
            if (r.status[static_cast<std::size_t>(slot)] == XLI_CHUNK_SIZE) {
                // A chunk of another length keeps what it decodes, cut or ending in missing samples.
                std::vector<int16_t> kept(Samples, 107);
                if (std::string(c.name) == "too few samples")
                    kept.back() = -32768;
                EXPECT_EQ(Lead(r.samples, static_cast<std::size_t>(slot), Samples), kept) << c.name;
                continue;
            }
            const bool ok = r.status[static_cast<std::size_t>(slot)] == XLI_CHUNK_OK;
            const int16_t expected = ok ? static_cast<int16_t>(slot < 6 ? Lead(r.samples, slot, Samples)[0] : 100 + slot)
                                        : int16_t{-32768};
            EXPECT_EQ(Lead(r.samples, static_cast<std::size_t>(slot), Samples), std::vector<int16_t>(Samples, expected))
                << c.name << " slot " << slot;
        }
    }
}

TEST(PhilipsUncompressXLIChecked, DecodesLongLeadsAndRefusesUnusableArguments)
{
    const std::size_t n = 60000; // two minutes at 500 Hz
    const Leads leads = XliTest::EcgLikeLeads(n, 9);
    const std::vector<uint8_t> stream = EncodeStream(leads);
    const CheckedResult r = DecodeChecked(stream, 16, n);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.samples, Flatten(leads));

    std::vector<int16_t> out(16 * n, 7);
    int status[16];
    EXPECT_EQ(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), 16 * n - 1, 16, n, status),
              MIRTEL_ERROR_CAPACITY);
    EXPECT_EQ(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), out.size(), 17, n, status),
              MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), out.size(), 0, n, status),
              MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), out.size(), 16, 0, status),
              MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsUncompressXLIChecked(stream.data(), stream.size(), nullptr, out.size(), 16, n, status),
              MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), out.size(), 16,
                                          static_cast<std::size_t>(-1) / 4, status),
              MIRTEL_ERROR_CAPACITY);
    EXPECT_EQ(std::count(out.begin(), out.end(), int16_t{7}), static_cast<long>(out.size())) << "nothing written";
}

// The bound a caller sizes its output by holds for the data LZW packs tightest (one value
// repeated) and for ECG-like data, and stops at a chunk whose length is broken.
TEST(PhilipsUncompressXLIChecked, MaxSamplesPerLeadBoundsWhatTheChunksDecodeTo)
{
    for (std::size_t n : {std::size_t{1}, std::size_t{100}, Samples, std::size_t{60000}}) {
        for (const Leads& leads : {Leads(2, std::vector<int16_t>(n, 0)), Leads(2, std::vector<int16_t>(n, 107)),
                                   XliTest::EcgLikeLeads(n, 7)}) {
            const std::vector<uint8_t> stream = EncodeStream(leads);
            const auto count = static_cast<int>(leads.size());
            const std::size_t most = PhilipsXLIMaxSamplesPerLead(stream.data(), stream.size(), count);
            EXPECT_GE(most, n);
            EXPECT_EQ(PhilipsXLIDecodedSamplesPerLead(stream.data(), stream.size(), count), static_cast<long long>(n));
            const CheckedResult r = DecodeChecked(stream, count, n);
            EXPECT_EQ(r.failed, 0) << n;
        }
    }
    auto chunks = NumberedChunks();
    const std::size_t first = PhilipsXLIMaxSamplesPerLead(chunks[0].data(), chunks[0].size(), 1);
    chunks[1] = RawChunk(1 << 30, 0, {});
    const std::vector<uint8_t> broken = Concatenate(chunks);
    EXPECT_EQ(PhilipsXLIMaxSamplesPerLead(broken.data(), broken.size(), 16), first);
    EXPECT_EQ(PhilipsXLIMaxSamplesPerLead(broken.data(), 7, 16), 0u);
    EXPECT_EQ(PhilipsXLIMaxSamplesPerLead(nullptr, 0, 16), 0u);
    EXPECT_EQ(PhilipsXLIDecodedSamplesPerLead(nullptr, 0, 16), 0);
}

// What the longest lead really decodes to: the longest of leads of several lengths, bytes after a
// chunk's end not counted, a chunk with a broken code counted as none, the chunks after a broken
// length not followed.
TEST(PhilipsUncompressXLIChecked, DecodedSamplesPerLeadIsTheLongestLeadDecoded)
{
    Leads leads = XliTest::EcgLikeLeads(Samples, 5);
    leads[8].resize(40000, 9);
    leads[10].resize(12);
    std::vector<uint8_t> stream = EncodeStream(leads);
    EXPECT_EQ(PhilipsXLIDecodedSamplesPerLead(stream.data(), stream.size(), 16), 40000);
    EXPECT_EQ(PhilipsXLIDecodedSamplesPerLead(stream.data(), stream.size(), 3), static_cast<long long>(Samples));
    // Each lead's own count, and each lead decoded into a room of that size (or less) as the round
    // trip gives it: limb leads built from I and II, V3 long, V5 short.
    std::vector<size_t> counts(16);
    ASSERT_EQ(PhilipsXLIDecodedSamples(stream.data(), stream.size(), 16, counts.data()), 0);
    for (std::size_t l = 0; l < 16; ++l)
        EXPECT_EQ(counts[l], leads[l].size()) << l;
    std::vector<std::vector<int16_t>> rooms(16);
    int16_t* out[16];
    for (std::size_t l = 0; l < 16; ++l) {
        rooms[l].resize(l == 1 ? 3000 : counts[l]);
        out[l] = rooms[l].data();
        counts[l] = rooms[l].size();
    }
    int status[16];
    EXPECT_EQ(PhilipsUncompressXLILeads(stream.data(), stream.size(), out, counts.data(), 16, Samples, status), 7);
    for (std::size_t l = 0; l < 16; ++l) {
        // II ends at 3000, so III, aVR and aVF end there too; aVL is built from I and III.
        const std::size_t kept = (l >= 1 && l <= 5) ? 3000 : rooms[l].size();
        EXPECT_EQ(counts[l], kept) << l;
        const auto end = rooms[l].begin() + static_cast<std::ptrdiff_t>(kept);
        EXPECT_TRUE(std::equal(rooms[l].begin(), end, leads[l].begin())) << l;
        EXPECT_EQ(std::count(end, rooms[l].end(), int16_t{-32768}),
                  static_cast<std::ptrdiff_t>(rooms[l].size() - kept))
            << l;
        EXPECT_EQ(status[l], (l >= 1 && l <= 5) || l == 8 || l == 10 ? XLI_CHUNK_SIZE : XLI_CHUNK_OK) << l;
    }

    auto chunks = NumberedChunks();
    const long long whole = PhilipsXLIDecodedSamplesPerLead(chunks[0].data(), chunks[0].size(), 1);
    std::vector<uint8_t> padded = chunks[0];
    padded.insert(padded.end(), 5000, 0xA5);
    const auto n = static_cast<uint32_t>(padded.size() - 8);
    for (int b = 0; b < 4; ++b)
        padded[b] = static_cast<uint8_t>(n >> (8 * b));
    EXPECT_EQ(PhilipsXLIDecodedSamplesPerLead(padded.data(), padded.size(), 1), whole);
    EXPECT_GT(PhilipsXLIMaxSamplesPerLead(padded.data(), padded.size(), 1), 1000000u);

    chunks[2] = RawChunk(static_cast<int32_t>(PackCodes({300, 1023}).size()), 0, PackCodes({300, 1023}));
    chunks[3] = RawChunk(1 << 30, 0, {});
    const std::vector<uint8_t> broken = Concatenate(chunks);
    EXPECT_EQ(PhilipsXLIDecodedSamplesPerLead(broken.data(), broken.size(), 16),
              std::max(whole, PhilipsXLIDecodedSamplesPerLead(chunks[1].data(), chunks[1].size(), 1)));
}

TEST(PhilipsUncompressXLIChecked, EveryCutOfAStreamFailsFromTheCutOn)
{
    const std::vector<uint8_t> stream = EncodeStream(XliTest::EcgLikeLeads(Samples, 4));
    std::vector<std::size_t> chunkEnds;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = stream[at] | stream[at + 1] << 8;
        at += 8 + n;
        chunkEnds.push_back(at);
    }
    for (std::size_t cut = 0; cut < stream.size(); cut += cut < 64 ? 1 : 53) {
        const CheckedResult r = DecodeChecked(std::vector<uint8_t>(stream.begin(), stream.begin() + cut), 16, Samples);
        const auto complete = static_cast<int>(std::upper_bound(chunkEnds.begin(), chunkEnds.end(), cut) -
                                               chunkEnds.begin());
        // Chunks that end before the cut decode (unless a limb source is cut off); none after it.
        for (int slot = 0; slot < 16; ++slot) {
            if (slot >= complete) {
                EXPECT_NE(r.status[slot], XLI_CHUNK_OK) << "cut " << cut << " slot " << slot;
            } else if (slot < 2 || slot >= 6) {
                EXPECT_EQ(r.status[slot], XLI_CHUNK_OK) << "cut " << cut << " slot " << slot;
            }
        }
    }
}

// The checked decoder's working storage follows what the chunks decode to, so ten times the
// samples take about ten times as long, not the time of storage sized for the worst a chunk's
// length could hold. The samples are noise, so that the stream too is ten times as long (an ECG's
// codes per sample change with its length); best of several runs each, alternated. The bound leaves
// room for a busy machine, whose other programs share the caches the longer stream does not fit in
// (12.4 times measured at a load of 30).
TEST(PhilipsUncompressXLIChecked, TenTimesTheSamplesTakeAboutTenTimesAsLong)
{
    struct Run {
        std::size_t n;
        std::vector<uint8_t> stream;
        std::vector<int16_t> out;
        double best = 1e9;
    };
    Run runs[2] = {{20000, {}, {}}, {200000, {}, {}}};
    std::mt19937 noise(5);
    for (Run& run : runs) {
        Leads leads(16, std::vector<int16_t>(run.n));
        for (auto& lead : leads)
            for (int16_t& sample : lead)
                sample = static_cast<int16_t>(static_cast<int>(noise() % 401) - 200);
        run.stream = EncodeStream(leads);
        run.out.resize(16 * run.n);
    }
    for (int round = 0; round < 7; ++round) {
        for (Run& run : runs) {
            // Processor time, so that the other programs of a busy machine do not count.
            const std::clock_t start = std::clock();
            const int failed = PhilipsUncompressXLIChecked(run.stream.data(), run.stream.size(), run.out.data(),
                                                           run.out.size(), 16, run.n, nullptr);
            const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
            ASSERT_EQ(failed, 0) << run.n;
            run.best = std::min(run.best, seconds);
        }
    }
    EXPECT_LT(runs[1].best, 20.0 * runs[0].best) << runs[0].best << " s for " << runs[0].n << " samples, "
                                                  << runs[1].best << " s for " << runs[1].n;
}

TEST(PhilipsUncompressXLIChecked, TwoThreadsDecodeAtOnce)
{
    const Leads first = XliTest::EcgLikeLeads(Samples, 21);
    const Leads second = XliTest::EcgLikeLeads(Samples, 22);
    const std::vector<uint8_t> streams[2] = {EncodeStream(first), EncodeStream(second)};
    const std::vector<int16_t> expected[2] = {Flatten(first), Flatten(second)};
    int mismatches[2] = {0, 0};
    const auto run = [&](int which) {
        for (int round = 0; round < 40; ++round) {
            std::vector<int16_t> out(16 * Samples);
            PhilipsUncompressXLIChecked(streams[which].data(), streams[which].size(), out.data(), out.size(), 16,
                                        Samples, nullptr);
            std::vector<int16_t> classic(16 * Samples);
            PhilipsUncompressXLI(streams[which].data(), classic.data());
            mismatches[which] += (out != expected[which]) + (classic != expected[which]);
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

// The waveform text of the real Sierra 1.03 file (Base64 of an XLI stream, with line breaks).
std::string RealWaveformText()
{
    std::ifstream in(std::string(SHARED_TEST_DATA_DIR) + "/sierra-1.03-example.xml", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string xml = content.str();
    const std::size_t open = xml.find('>', xml.find("<parsedwaveforms"));
    const std::size_t close = xml.find("</parsedwaveforms>");
    if (open == std::string::npos || close == std::string::npos)
        return {};
    return xml.substr(open + 1, close - open - 1);
}

// Local maxima above 60% of the lead's highest value, at least 300 ms apart.
int CountBeats(const std::vector<int16_t>& lead, int rate)
{
    const int16_t top = *std::max_element(lead.begin(), lead.end());
    const int16_t base = *std::min_element(lead.begin(), lead.end());
    const double threshold = base + 0.6 * (top - base);
    int beats = 0;
    long last = -1000000;
    for (std::size_t k = 1; k + 1 < lead.size(); ++k) {
        if (lead[k] > threshold && lead[k] >= lead[k - 1] && lead[k] > lead[k + 1] &&
            static_cast<long>(k) - last > rate * 3 / 10) {
            ++beats;
            last = static_cast<long>(k);
        }
    }
    return beats;
}

TEST(PhilipsUncompressXLI, RealSierraFileDecodesToTwelvePlausibleLeads)
{
    const std::string text = RealWaveformText();
    ASSERT_FALSE(text.empty());
    std::vector<unsigned char> bytes(PhilipsDecode64MaxBytes(text.size()));
    const long long size = PhilipsDecode64Checked_char_8(text.data(), text.size(), bytes.data(), bytes.size());
    ASSERT_EQ(size, 24140);
    bytes.resize(static_cast<std::size_t>(size));

    const CheckedResult checked = DecodeChecked(bytes, 16, Samples);
    EXPECT_EQ(checked.failed, 0);
    const ClassicResult classic = DecodeClassic(bytes);
    EXPECT_EQ(classic.result, 88000);
    EXPECT_EQ(classic.samples, checked.samples);
    std::vector<unsigned char> classicBytes(24140 + 4);
    EXPECT_EQ(PhilipsDecode64_char_8(text.data(), classicBytes.data(), static_cast<int>(text.size())), 24140 / 2);

    // 5 uV per unit. Every lead moves, no lead is beyond +-5 mV, and lead II shows 5 to 10 beats
    // in 11 s (the device measured 41 per minute).
    for (std::size_t slot = 0; slot < 12; ++slot) {
        const std::vector<int16_t> lead = Lead(checked.samples, slot, Samples);
        const auto [low, high] = std::minmax_element(lead.begin(), lead.end());
        EXPECT_GT(*high - *low, 40) << "slot " << slot << " is flat";
        EXPECT_LT(std::max(std::abs(*low), std::abs(*high)), 1000) << "slot " << slot;
    }
    const int beats = CountBeats(Lead(checked.samples, 1, Samples), 500);
    EXPECT_GE(beats, 5);
    EXPECT_LE(beats, 10);
    // The limb leads agree with Einthoven's law: I + III = II up to the stored residual noise.
    double residual = 0;
    for (std::size_t k = 0; k < Samples; ++k)
        residual += std::abs(checked.samples[k] + checked.samples[2 * Samples + k] - checked.samples[Samples + k]);
    EXPECT_LT(residual / Samples, 5.0);
}

} // namespace
