#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes GE MUSE resting-ECG exports for the reader's tests: the structure of a MUSE file with
// synthetic waveforms, in ISO-8859-1 with a DOCTYPE line naming the external DTD.
namespace ZEVO::Prevane::Tests {

struct MuseOptions
{
    std::vector<std::string> rhythmLeads{"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    int rhythmSamples = 5000; // per lead, at 500 Hz
    std::vector<std::string> medianLeads{"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    int medianSamples = 600;
    bool median = true;
    // Base64 lines of 76 characters ended by CR LF, as MUSE writes them; false: one line.
    bool splitLines = true;
};

// Sample k of a lead: a few slow sines of its own, never flat.
std::int16_t Sample(const std::string& lead, int k);

std::string MuseXml(const MuseOptions& options = MuseOptions());

// Base64 of 16-bit little-endian samples.
std::string Base64Samples(const std::vector<std::int16_t>& samples);

// Replaces the first occurrence of from; fails the test when there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// The text without any element of that name (each with its content and the line end after it), as
// an export that leaves them out; fails the test when there is none.
std::string WithoutElements(std::string text, const std::string& name);

} // namespace ZEVO::Prevane::Tests
