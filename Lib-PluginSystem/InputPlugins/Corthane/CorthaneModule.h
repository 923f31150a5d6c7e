#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZEVO::Corthane {

// The settings file applied to every document's header: Corthane.ini in the folder of the module
// that holds this code (Corthane.so, or a test program), unless another folder is set.
std::string GetCorthaneIniPath();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetCorthaneFolder(const std::string& folder);

// Where the samples lie, as decimal text: the WaveformData of the strip data (place 0) and of the
// median (place 1), and the full-disclosure data (place 2).
const std::vector<InputPlugins::WaveformPlace>& CorthaneWaveforms();

// Source label of the reader's records.
inline constexpr const char* CorthaneReaderSource = ".\\CorthaneReader";

// How the reader tells its files: by recognition, and by every read of a file it took.
const InputPlugins::VendorXmlRecognition& CorthaneRecognition();

// Real CardioSoft files nest their elements a few levels deep, 4 at most
// (CardiologyXML/ClinicalInfo/DeviceInfo/Desc): a file nested deeper than
// this is refused while it is parsed.
inline constexpr unsigned CorthaneMaxDepth = 16;

// Sample texts are tokens between runs of blank, comma, carriage return, line feed, tab and
// double quote. Appends each token as a signed 16-bit sample; at the first token that is not a
// whole number in that range it stops and answers false, keeping the samples before it.
bool ParseSampleText(std::vector<std::int16_t>& samples, std::string_view text);
// ParseSampleText for a text that arrives in chunks, where a chunk may end inside a token and the
// next goes on with it.
class CSampleTextParser
{
public:
    // Room for the samples of a chunk of this length.
    static constexpr std::size_t Room(std::size_t length) { return length / 2 + 2; }
    // Writes the samples of the tokens the chunk completes to samples (Room(length) of them) and
    // answers how many. From the first token that is not a 16-bit sample on, nothing more is
    // written and Good() answers false.
    std::size_t Take(const char* text, std::size_t length, std::int16_t* samples);
    // Take that writes at most most samples, so that they can go straight to where they are kept:
    // reads from text towards end, moves text past what it read (the rest is for the next call)
    // and answers how many samples it wrote.
    std::size_t TakeAtMost(const char*& text, const char* end, std::int16_t* samples, std::size_t most);
    // Ends the text, or a piece of it (the next chunk starts a new token): writes the last
    // token's sample, if any, and answers how many (0 or 1).
    std::size_t End(std::int16_t* samples);
    bool Good() const { return !m_failed; }

private:
    // Windows of this many bytes are read at once (64, and the last token's 8-byte load).
    static constexpr std::size_t WindowReach = 72;
    // The whole tokens of the 64 bytes at p, which starts outside a token, as far as they are plain
    // 16-bit samples and out stays below limit: writes them to out (moving it on) and answers where
    // they end (p for none).
    static const unsigned char* TakeWindow(const unsigned char* p, std::int16_t*& out, const std::int16_t* limit);
    // One token from p on, or what the text holds of it.
    const unsigned char* Step(const unsigned char* p, const unsigned char* end, std::int16_t*& out);

    bool m_inToken = false;
    bool m_negative = false;
    bool m_digits = false;
    bool m_failed = false;
    std::int32_t m_magnitude = 0; // held at 40000 once beyond
};
// Appends every token of the text unchanged; always true.
bool SplitLeadNames(std::vector<std::string>& names, std::string_view text);

} // namespace ZEVO::Corthane
