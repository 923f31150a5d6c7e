#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// GE CardioSoft XML files written from options, for the reader's tests and benchmark.
namespace ZEVO::Corthane::Fixtures {

struct CardioSoftOptions {
    std::vector<std::string> stripLeads = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    int stripRate = 500;              // Hz
    int stripSamples = 5000;          // per lead
    int resolution = 5;               // µV per sample unit, every group
    bool median = true;               // MedianSamples with the strip leads, 600 ms
    int medianRate = 500;
    std::vector<std::string> fullDisclosureLeads; // empty: no FullDisclosure element
    int fullDisclosureRate = 500;
    std::int64_t fullDisclosureSeconds = 0;
    const char* separator = ",";      // between samples
    const char* fullDisclosureComment = nullptr; // written once after a separator halfway through the full disclosure
};

// The sample of a lead at an index: a deterministic beat-like shape, different per lead.
std::int16_t Sample(int lead, std::int64_t index, int sampleRate);

// Writes the file; the samples are produced while writing, so long full-disclosure files need no
// memory of their size.
void WriteCardioSoftXml(const CardioSoftOptions& options, std::ostream& out);
std::string CardioSoftXml(const CardioSoftOptions& options);

// The fixtures kept in tests/data: file name and text.
std::vector<std::pair<std::string, std::string>> StoredFixtures();

} // namespace ZEVO::Corthane::Fixtures
