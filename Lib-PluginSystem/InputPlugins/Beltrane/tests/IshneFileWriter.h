#pragma once

#include "Lib-PluginSystem/InputPlugins/Beltrane/IshneHeader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Writes ISHNE 1.0 files for the tests, field by field and with a checksum of its own, so that
// the reader is checked against an independent writer.
namespace ZEVO::Beltrane::Testing {

struct IshneFile
{
    IshneHeader header;      // written as it stands: V and the counts are not corrected
    std::string varBlock;    // the bytes after the record
    std::vector<short> ecg;  // the ECG block, frame after frame
    std::optional<std::uint16_t> checksum; // the stored checksum; computed when empty
};

// CRC-16/CCITT-FALSE, bit by bit.
std::uint16_t Crc16CcittFalse(const std::string& bytes);

// The file's bytes.
std::string ToBytes(const IshneFile& file);

// A consistent file: the given lead codes (-9 for an unused slot), 2500 nV per unit, lead
// quality 1 + slot, rate in Hz, frames frames whose sample of slot s at frame f is
// sample(s, f); the sample count is given per lead. Patient "Ada Byron", subject "SUBJ-7",
// female, race 1, born 21 April 1970, recorded 7 March 2009 from 08:05:09 by "HolterRec 3".
IshneFile MakeIshneFile(const std::vector<std::int16_t>& leads, std::int16_t rate, int frames,
                        const std::function<short(int slot, int frame)>& sample);

// The first `seconds` of a real file, with the header's sample count (per lead) and the checksum
// brought up to date; everything else of the header is kept.
std::string CutIshneExcerpt(const std::string& bytes, int seconds);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace ZEVO::Beltrane::Testing
