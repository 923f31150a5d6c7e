#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ZEVO::Core {
class CBackgroundMapping;
}

// The arithmetic of waveform decoding, free of the document model so that each rule can be
// checked on its own.
namespace ZEVO::Harnel {

// A number in a text: the whole text must form a finite decimal number (an optional sign,
// digits with an optional fraction and exponent). False otherwise, value untouched.
bool ParseNumber(const std::string& text, double& value);

// The same, raising boost::bad_lexical_cast for a text that is not a number.
double ToNumber(const std::string& text);

// Sample rate in Hz from the time increment (seconds) and the increment's text as the file gave
// it: 1 / increment + 0.5 truncated, rounded to the nearest multiple of 5 when the text has a
// fraction of fewer than 6 digits. Empty for an increment of 0 or below, or one whose rate does
// not fit 32 bits.
std::optional<std::int32_t> SampleRateFromIncrement(double incrementSeconds, const std::string& incrementText);

// A scale in mV per digit brought to at least 0.001 mV by a power-of-ten factor, and the
// resolution in digits per mV that follows from it.
struct ScaleDecoding {
    double scale = 0.0;       // mV per digit, >= 0.001 unless it was larger already
    double factor = 1.0;      // power of ten the digits are divided by
    std::uint32_t resolution = 0; // 1 / scale + 0.5 truncated; 0 for a scale above 2 mV
};

// Empty for a scale of 0 or below (or not finite), which could never be brought to 0.001.
std::optional<ScaleDecoding> DecodeScale(double scaleMilliVolts);

// Position of a channel's first sample: rate × head offset (seconds), truncated toward zero.
// Empty when that does not fit a signed 32-bit sample index.
std::optional<std::int32_t> StartOffsetInSamples(std::int32_t sampleRate, double headSeconds);

// The largest magnitude a decoded digit keeps: -32768 is the missing-sample marker.
constexpr std::int16_t MaxSampleMagnitude = 32767;

// One digit as a sample: truncated toward zero with factor 1, else digit / factor + 0.5
// truncated; clamped to ±32767 (clamped set) so it never wraps and never becomes the marker.
std::int16_t DigitToSample(double digit, double factor, bool& clamped);

// What one run of digits gave.
struct DigitsReport {
    std::size_t samples = 0;    // appended values, missing markers included
    std::size_t missing = 0;    // "\NA" pieces
    std::size_t unreadable = 0; // pieces that are no number, stored as missing samples
    std::size_t clamped = 0;    // digits outside the 16-bit range, however far
};

// Turns digits text into samples as it arrives, in chunks cut anywhere: the text is split at
// blanks, tabs and line ends and each piece gives one sample (see AppendDigits). The samples are
// written once, into the vector that MoveTo hands over; no text and no zero-filled room is ever
// held for a whole lead.
class CDigitsDecoder
{
public:
    CDigitsDecoder(double factor, std::int16_t missingMarker,
                   std::function<void(const std::string&)> badPiece = {});
    ~CDigitsDecoder();
    CDigitsDecoder(const CDigitsDecoder&) = delete;
    CDigitsDecoder& operator=(const CDigitsDecoder&) = delete;

    // At most `samples` samples are to come, likely about `likely` (0: not known): room for the
    // likely count, or a resting lead, is set aside at once; when the samples pass it, the room
    // doubles, never past the bound, so that the room stays within twice what the samples fill
    // (day-long leads on large pages). Pages of the room that are never written are never made
    // resident; more samples than the bound still fit, at the cost of a move. Without the memory
    // for it the room is left out. With a likely count, the room is made ready on a second
    // thread up to 32 MB (or a quarter of the samples) ahead of the samples as they are written,
    // never further: a likely count that the lead falls short of costs address space beyond
    // that, and Finish gives it back.
    void Reserve(std::size_t samples, std::size_t likely = 0);

    // Decodes every piece the text completes; a piece cut off at its end waits for more text.
    void Append(const char* text, std::size_t length);
    // The same for the parser's UTF-16 text.
    void Append(const char16_t* text, std::size_t length);
    // Ends the piece under way, as a blank would.
    void Break();
    // Decodes the last piece, and gives back the room the samples did not fill (more than an
    // eighth of them).
    void Finish();

    DigitsReport Report() const;
    // Appends the samples to the end of samples (an empty vector takes them over without a
    // copy); the decoder is empty afterwards.
    void MoveTo(std::vector<std::int16_t>& samples);

private:
    template <class Char>
    void AppendText(const Char* text, std::size_t length);
    // Decodes the pieces of whole 64-character windows from p while they and what follows them
    // are in the text; answers where the rest starts (at a piece or a blank).
    template <class Char>
    const Char* AppendWindows(const Char* p, const Char* end, bool wholeDigits);
    // Room for needed more samples, and the next stretch of it made ready.
    void Grow(std::size_t needed);
    // Makes the next stretch of the room after the samples ready on a second thread, when the
    // samples have come near the end of what is ready (large rooms only), and sets m_limit.
    void MapAhead();
    // Stops making the room ready and waits for it (before the samples move or when they end).
    void StopMapping();
    void Put(std::int16_t sample);
    std::int16_t WholeSample(std::int32_t whole, bool wholeDigits);
    void PutWhole(std::int32_t whole, bool wholeDigits);
    // Appends count samples and sets count to 0.
    void PutBatch(const std::int16_t* samples, unsigned& count);
    void Piece(const char* begin, const char* end);
    // A piece that is not a plain whole number, in either kind of text.
    template <class Char>
    void TextPiece(const Char* begin, const Char* end);

    double m_factor;
    std::int16_t m_missingMarker;
    std::function<void(const std::string&)> m_badPiece;
    DigitsReport m_report; // its sample count is the size of m_samples
    std::vector<std::int16_t> m_samples;
    std::size_t m_bound = 0; // the most samples the room doubles up to (0: none)
    // The sample count at which Put and PutBatch ask Grow for room or for the next stretch made
    // ready: the room's end, or a window before the end of what is made ready.
    std::size_t m_limit = 0;
    // Whether the room is made ready ahead of the samples (a likely count was given), and up to
    // which sample it has been handed to m_mapping.
    bool m_mapAhead = false;
    std::size_t m_mappedTo = 0;
    // Map the last stretch of the room and the one before it while the samples are written;
    // stopped before the samples move and when they end.
    std::unique_ptr<Core::CBackgroundMapping> m_mapping;
    std::unique_ptr<Core::CBackgroundMapping> m_earlierMapping;
    // Whether text is read a window at a time (on processors with vector registers), and whether
    // the short whole numbers a window of 8-bit text starts with are read at once (factor 1, on
    // processors that have the instructions for it).
    bool m_windows = false;
    bool m_shortNumbers = false;
    // The start of a piece that the last text cut off, as it came: a character in two halves
    // becomes whole when the piece does.
    std::string m_carry;
    std::u16string m_wideCarry;
    template <class Char>
    std::basic_string<Char>& Carry()
    {
        if constexpr (std::is_same_v<Char, char>)
            return m_carry;
        else
            return m_wideCarry;
    }
    // A piece of UTF-16 text that is not a plain whole number, as UTF-8.
    std::string m_piece;
};

// Splits the digits text at blanks, tabs and line ends and appends one sample per piece:
// "\NA" appends the missing marker, a number its sample (clamped, also when it lies beyond the
// range of a double), any other piece is reported through badPiece and appends the missing
// marker, so that the samples after it keep their times.
DigitsReport AppendDigits(const std::string& digits, double factor, std::int16_t missingMarker,
                          std::vector<std::int16_t>& samples,
                          const std::function<void(const std::string&)>& badPiece);

// RR interval of a representative beat in ms from a heart rate (the value truncated to whole
// beats per minute): 60000 / rate. Empty for a rate that truncates to 0 or below.
std::optional<float> RRFromHeartRate(double heartRate);

} // namespace ZEVO::Harnel
