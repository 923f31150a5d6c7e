#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The fixed part of an ISHNE 1.0 Holter file: the magic, the checksum and the 512-byte header
// record that follows them. All numbers in the file are little-endian and signed.
namespace ZEVO::Beltrane {

inline constexpr char IshneMagic[] = "ISHNE1.0";  // the first 8 bytes, no terminating zero
inline constexpr std::size_t MagicSize = 8;
inline constexpr std::int64_t HeaderRecordOffset = 10; // after the magic and the checksum
inline constexpr std::size_t HeaderRecordSize = 512;
inline constexpr std::int64_t VarBlockStart = 522;     // the variable block, then the ECG block
inline constexpr int MaxLeads = 12;
inline constexpr std::int16_t NotGiven = -9; // an unused lead slot, an unknown date part

// The reader's refusal of a file that does not begin with the magic: one the readers recognised
// may have been replaced by another format's since. Throws std::runtime_error "'<path>' is not an
// ISHNE file: it does not begin with ISHNE1.0" when the count bytes read from the file's start are
// 8 at least and not the magic. A shorter file is left to the ECG's read, which cannot read its
// file type.
void RequireIshneMagic(const char* bytes, std::size_t count, const std::string& path);

// The header record, field by field. Texts are the stored bytes up to the first zero byte.
struct IshneHeader
{
    std::int32_t varBlockSize = 0;   // V bytes between the record and the ECG block
    std::int32_t ecgSampleCount = 0; // as the writer counted it; the file length decides
    std::int32_t varBlockOffset = 522;
    std::int32_t ecgBlockOffset = 0;
    std::int16_t fileVersion = 1;
    std::string firstName;
    std::string lastName;
    std::string subjectId;
    std::int16_t sex = 0; // 1 male, 2 female
    std::int16_t race = 0;
    std::array<std::int16_t, 3> birthDate{NotGiven, NotGiven, NotGiven};  // day, month, year
    std::array<std::int16_t, 3> recordDate{NotGiven, NotGiven, NotGiven}; // day, month, year
    std::array<std::int16_t, 3> fileDate{NotGiven, NotGiven, NotGiven};   // day, month, year
    std::array<std::int16_t, 3> startTime{0, 0, 0};                       // hour, minute, second
    std::int16_t leadCount = 0;
    std::array<std::int16_t, MaxLeads> leadCodes{NotGiven, NotGiven, NotGiven, NotGiven, NotGiven, NotGiven,
                                                         NotGiven, NotGiven, NotGiven, NotGiven, NotGiven, NotGiven};
    std::array<std::int16_t, MaxLeads> leadQuality{NotGiven, NotGiven, NotGiven, NotGiven, NotGiven, NotGiven,
                                                   NotGiven, NotGiven, NotGiven, NotGiven, NotGiven, NotGiven};
    std::array<std::int16_t, MaxLeads> resolution{}; // nV per sample unit
    std::int16_t pacemaker = 0;
    std::string recorderType;
    std::int16_t sampleRate = 0; // Hz
};

using HeaderRecordBytes = std::array<unsigned char, HeaderRecordSize>;

// The record read from its 512 stored bytes.
IshneHeader ParseIshneHeader(const HeaderRecordBytes& bytes);

// The bytes of the default record: what stays where a short file gives fewer than 512 bytes.
HeaderRecordBytes DefaultHeaderBytes();

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, no reflection, no final XOR), the
// checksum of every byte from offset 10 up to the ECG block.
std::uint16_t IshneChecksum(const unsigned char* bytes, std::size_t size);

// A stored text as UTF-8: kept when it is UTF-8 already, otherwise read as Latin-1.
std::string IshneTextToUtf8(const std::string& text);

// Where the samples of a file lie. Every count is 64 bits: a day-long recording passes 4 GiB.
struct IshneLayout
{
    std::int64_t ecgBlockOffset = 0; // 522 + V
    std::int64_t framesInFile = 0;   // whole frames of 2 x (number of leads) bytes after the offset
};

// Checks the fields the samples depend on and answers where the samples lie. Throws
// std::runtime_error "Invalid VarBlock size: V" for a negative size, "Cannot read VarBlock from
// file" for a variable block that ends beyond the file (the ECG block would begin there),
// "Invalid number of leads: N (1 to 12 allowed)" or "Invalid sampling rate: R Hz".
IshneLayout CheckLayout(const IshneHeader& header, std::int64_t fileSize);

// Sample units per mV of the lead at index from its resolution in nV: 1,000,000 / nV toward
// zero. std::runtime_error "Invalid amplitude resolution of lead L: R nV" (L from 1) for a
// resolution that gives no units per mV or more than 16 bits hold (below 16 nV).
std::uint16_t UnitsPerMillivolt(const IshneHeader& header, int index);

} // namespace ZEVO::Beltrane
