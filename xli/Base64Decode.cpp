#include "xli/Mirtel.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

constexpr unsigned char Invalid = 0xFF;

// Value of each 8-bit character: the alphabet 0-63, "=" 64, everything else all bits set.
constexpr std::array<unsigned char, 256> MakeValues()
{
    std::array<unsigned char, 256> values{};
    for (auto& v : values)
        v = Invalid;
    for (int c = 'A'; c <= 'Z'; ++c)
        values[c] = static_cast<unsigned char>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        values[c] = static_cast<unsigned char>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<unsigned char>(c - '0' + 52);
    values['+'] = 62;
    values['/'] = 63;
    values['='] = 64;
    return values;
}
constexpr std::array<unsigned char, 256> Values = MakeValues();

template <class Char>
unsigned char ValueOf(Char c)
{
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    return code < 256 ? Values[code] : Invalid;
}

// The three bytes of one group, in 8-bit arithmetic (an invalid character counts as all bits set).
inline void GroupBytes(const unsigned char v[4], unsigned char bytes[3])
{
    bytes[0] = static_cast<unsigned char>((v[0] << 2) + ((v[1] >> 4) & 3));
    bytes[1] = static_cast<unsigned char>((v[1] << 4) + ((v[2] >> 2) & 15));
    bytes[2] = static_cast<unsigned char>((v[2] << 6) + v[3]);
}

template <class Char>
int DecodeClassic(const Char* text, unsigned char* out, int count)
{
    if (count <= 0 || !text || !out)
        return 0;
    long long bytes = 0;
    long long pads = 0;
    long long remaining = count;
    const Char* p = text;
    while (remaining > 0) {
        unsigned char v[4] = {0, 0, 0, 0};
        int taken = 0;
        for (; taken < 4; ++taken) {
            while (remaining > 0 && (*p == '\r' || *p == '\n')) {
                ++p;
                --remaining;
            }
            if (remaining <= 0)
                break;
            const Char c = *p++;
            --remaining;
            if (c == '=')
                ++pads;
            v[taken] = ValueOf(c);
        }
        unsigned char group[3];
        GroupBytes(v, group);
        // A group the count cuts short writes only the bytes its characters carry.
        const int written = taken == 4 ? 3 : (taken >= 2 ? taken - 1 : 0);
        std::memcpy(out + bytes, group, static_cast<std::size_t>(written));
        bytes += written;
    }
    return static_cast<int>((bytes - pads) / 2);
}

template <class Char>
bool IsXmlSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes the next piece of a text into out (capacity bytes) and answers the bytes written, or a
// negative MIRTEL_ERROR_* code that the text then keeps. The group a piece ends in goes on in the
// next.
template <class Char>
long long DecodeCheckedPiece(MirtelBase64Pieces& state, const Char* text, std::size_t count, unsigned char* out,
                             std::size_t capacity)
{
    if (state.error < 0)
        return state.error;
    if (count == 0)
        return 0;
    if (!text || !out)
        return state.error = MIRTEL_ERROR_ARGUMENT;
    std::size_t written = 0;
    unsigned char v[4] = {state.values[0], state.values[1], state.values[2], state.values[3]};
    int taken = state.taken;     // characters of the current group, padding included
    int padding = state.padding; // "=" of the current group
    bool ended = state.ended != 0;
    const auto flush = [&](int dataCharacters) -> long long {
        const std::size_t n = static_cast<std::size_t>(dataCharacters - 1);
        if (n > capacity - written)
            return MIRTEL_ERROR_CAPACITY;
        unsigned char group[3];
        GroupBytes(v, group);
        std::memcpy(out + written, group, n);
        written += n;
        return 0;
    };
    long long error = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Whole groups of four alphabet characters while no group is begun and the data goes on:
        // three bytes each, as the character by character road below gives them.
        while (taken == 0 && !ended && count - i >= 4 && capacity - written >= 3) {
            const unsigned char group[4] = {ValueOf(text[i]), ValueOf(text[i + 1]), ValueOf(text[i + 2]),
                                            ValueOf(text[i + 3])};
            // White space, "=" and foreign characters all have a value of 64 or more.
            if ((group[0] | group[1] | group[2] | group[3]) >= 64)
                break;
            GroupBytes(group, out + written);
            written += 3;
            i += 4;
        }
        if (i == count)
            break;
        const Char c = text[i];
        if (IsXmlSpace(c))
            continue;
        if (ended) {
            error = MIRTEL_ERROR_FORMAT;
            break;
        }
        if (c == '=') {
            if (taken - padding < 2) {
                error = MIRTEL_ERROR_FORMAT;
                break;
            }
            ++padding;
            v[taken++] = 0;
        } else {
            const unsigned char value = ValueOf(c);
            if (value >= 64 || padding > 0) {
                error = MIRTEL_ERROR_FORMAT;
                break;
            }
            v[taken++] = value;
        }
        if (taken == 4) {
            if ((error = flush(4 - padding)) != 0)
                break;
            ended = padding > 0;
            taken = 0;
            padding = 0;
            v[0] = v[1] = v[2] = v[3] = 0;
        }
    }
    if (error < 0)
        return state.error = error;
    std::memcpy(state.values, v, sizeof v);
    state.taken = taken;
    state.padding = padding;
    state.ended = ended ? 1 : 0;
    return static_cast<long long>(written);
}

// Ends a text: the bytes of its last group, cut short, go to out (capacity bytes); answers how many
// or the text's error.
long long DecodeCheckedEnd(MirtelBase64Pieces& state, unsigned char* out, std::size_t capacity)
{
    if (state.error < 0)
        return state.error;
    const int data = state.taken - state.padding;
    if (data == 1)
        return state.error = MIRTEL_ERROR_FORMAT;
    if (state.taken == 0)
        return 0;
    const std::size_t n = static_cast<std::size_t>(data - 1);
    if (n > capacity)
        return state.error = MIRTEL_ERROR_CAPACITY;
    if (!out)
        return state.error = MIRTEL_ERROR_ARGUMENT;
    unsigned char group[3];
    GroupBytes(state.values, group);
    std::memcpy(out, group, n);
    return static_cast<long long>(n);
}

template <class Char>
long long DecodeChecked(const Char* text, std::size_t count, unsigned char* out, std::size_t capacity)
{
    MirtelBase64Pieces state{};
    const long long written = DecodeCheckedPiece(state, text, count, out, capacity);
    if (written < 0 || count == 0)
        return written;
    const long long last = DecodeCheckedEnd(state, out + written, capacity - static_cast<std::size_t>(written));
    return last < 0 ? last : written + last;
}

// A BSTR keeps its length in bytes in the 32-bit word before its first character.
constexpr std::size_t BstrPrefix = sizeof(std::uint32_t);

} // namespace

extern "C" {

BSTR MirtelAllocBSTR(const uint16_t* text, uint32_t length)
{
    if (length > 0x7FFFFFFFu) // the byte length must fit the prefix
        return nullptr;
    const std::size_t bytes = BstrPrefix + (static_cast<std::size_t>(length) + 1) * sizeof(uint16_t);
    auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
    if (!block)
        return nullptr;
    const std::uint32_t byteLength = length * 2u;
    std::memcpy(block, &byteLength, BstrPrefix);
    auto* characters = reinterpret_cast<uint16_t*>(block + BstrPrefix);
    if (text)
        std::memcpy(characters, text, static_cast<std::size_t>(length) * sizeof(uint16_t));
    return characters;
}

void MirtelFreeBSTR(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - BstrPrefix);
}

uint32_t MirtelBSTRLength(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteLength = 0;
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - BstrPrefix, BstrPrefix);
    return byteLength / 2;
}

int PhilipsDecode64_CComBSTR(BSTR text, unsigned char* out)
{
    const uint32_t length = MirtelBSTRLength(text);
    BSTR copy = MirtelAllocBSTR(text, length);
    MirtelFreeBSTR(text);
    const int result = copy ? DecodeClassic(copy, out, static_cast<int>(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length)) : 0;
    MirtelFreeBSTR(copy);
    return result;
}

int PhilipsDecode64_TCHAR(const uint16_t* text, unsigned char* out, int count)
{
    return DecodeClassic(text, out, count);
}

int PhilipsDecode64_char_8(const char* text, unsigned char* out, int count)
{
    return DecodeClassic(text, out, count);
}

size_t PhilipsDecode64MaxBytes(size_t count)
{
    return count / 4 * 3 + 2;
}

long long PhilipsDecode64Checked_CComBSTR(BSTR text, unsigned char* out, size_t capacity)
{
    const uint32_t length = MirtelBSTRLength(text);
    BSTR copy = MirtelAllocBSTR(text, length);
    MirtelFreeBSTR(text);
    if (!copy)
        return MIRTEL_ERROR_MEMORY;
    const long long result = DecodeChecked(copy, length, out, capacity);
    MirtelFreeBSTR(copy);
    return result;
}

long long PhilipsDecode64Checked_TCHAR(const uint16_t* text, size_t count, unsigned char* out, size_t capacity)
{
    return DecodeChecked(text, count, out, capacity);
}

long long PhilipsDecode64Checked_char_8(const char* text, size_t count, unsigned char* out, size_t capacity)
{
    return DecodeChecked(text, count, out, capacity);
}

long long PhilipsDecode64CheckedPiece(MirtelBase64Pieces* text, const char* piece, size_t count, unsigned char* out,
                                      size_t capacity)
{
    return text ? DecodeCheckedPiece(*text, piece, count, out, capacity) : MIRTEL_ERROR_ARGUMENT;
}

long long PhilipsDecode64CheckedEnd(MirtelBase64Pieces* text, unsigned char* out, size_t capacity)
{
    return text ? DecodeCheckedEnd(*text, out, capacity) : MIRTEL_ERROR_ARGUMENT;
}

} // extern "C"
