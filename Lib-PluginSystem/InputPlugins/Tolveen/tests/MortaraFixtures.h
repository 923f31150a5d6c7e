#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Mortara XML files written from options, for the reader's tests and benchmark.
namespace ZEVO::Tolveen::Fixtures {

struct MortaraOptions {
    bool holter = false;             // root HOLTER_ECG (patient, beat list) instead of ECG
    std::vector<std::string> leads;  // CHANNEL names; empty: I to V6 (resting) or 1 to 3 (Holter)
    int sampleRate = 500;            // Hz
    int unitsPerMv = 400;
    std::int64_t samplesPerLead = 5000;
    int base64Line = 0;              // characters per line of DATA (CR LF between); 0: one line
    bool typicalCycle = true;        // resting only: the representative beat and its measurements
    std::string acquisitionTime = "20070315093000";
};

// The sample of a lead at an index: a deterministic beat-like shape, different per lead.
std::int16_t Sample(int lead, std::int64_t index, int sampleRate);

// Writes the file; the samples are produced while writing, so long Holter files need no
// memory of their size.
void WriteMortaraXml(const MortaraOptions& options, std::ostream& out);
std::string MortaraXml(const MortaraOptions& options);

// The fixtures kept in tests/data: file name and text.
std::vector<std::pair<std::string, std::string>> StoredFixtures();

} // namespace ZEVO::Tolveen::Fixtures
