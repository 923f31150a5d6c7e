#pragma once

#include <ostream>
#include <string>
#include <vector>

// Writes files of the maker's XML format for the tests.
namespace ZEVO::Xorlan::Testing {

struct XorlanChannel
{
    std::string name;
    std::vector<short> samples;  // -32768 for a sample not recorded
    bool base64 = false;
    int offset = 0;              // ms
    int unitsPerMv = 200;
    int sampleFreq = 500;        // Hz
};

// A digitised resting ECG: patient SUBJ-3 (male, born 12 April 1965), recorded 15 March 2007 at
// 14:30:00, with the digitiser's settings and one trace pair for lead II.
struct XorlanFile
{
    std::vector<XorlanChannel> channels;
    std::string fileName = "scan_0042.tif";
};

// The file's text; each channel's DURATION is its length in ms.
std::string ToXml(const XorlanFile& file);
// The same text written to out a channel at a time, for long recordings.
void WriteXml(const XorlanFile& file, std::ostream& out);

// The samples as the format's Base64 text: little-endian 16-bit values.
std::string Base64Samples(const std::vector<short>& samples);

} // namespace ZEVO::Xorlan::Testing
