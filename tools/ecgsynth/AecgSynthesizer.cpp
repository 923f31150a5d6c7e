/*
 * Builds a synthetic ECG from a few Gaussian waves per heartbeat and delivers it either as
 * annotated-ECG XML text or as digits in memory. Both entry points check the options, lay out the
 * R peaks with Beats, then for each sample sum the nearby waves in Dipole and derive the twelve
 * leads in LeadValues. Wander and noise go on top, and the result is scaled to whole digits. The
 * annotations are computed from the same peaks and boundary constants, not measured from the
 * samples, so a change to the wave table has to be matched in those constants. One Noise object
 * runs through a whole call, so the order in which samples draw from it is part of what a seed
 * reproduces.
 */
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEVO::Tools {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The order is shared with LeadValues, whose output index selects the code here. Index 1, lead II,
// is also the one used when a single lead is asked for.
const std::array<const char*, 12> LeadCodes = {
    "MDC_ECG_LEAD_I",   "MDC_ECG_LEAD_II",  "MDC_ECG_LEAD_III", "MDC_ECG_LEAD_AVR",
    "MDC_ECG_LEAD_AVL", "MDC_ECG_LEAD_AVF", "MDC_ECG_LEAD_V1",  "MDC_ECG_LEAD_V2",
    "MDC_ECG_LEAD_V3",  "MDC_ECG_LEAD_V4",  "MDC_ECG_LEAD_V5",  "MDC_ECG_LEAD_V6"};

// One wave of a beat: a Gaussian at an offset from the R peak (s), with its width (s) and its
// amplitude (mV) in lead I, lead II and V1 to V6.
struct Wave {
    double offset;
    double width;
    double limb[2];
    double chest[6];
};

// The position in the table matters: Dipole recognises the T wave by index 4 and moves only that
// one with the heart rate.
const std::array<Wave, 5> Waves = {{
    {-0.160, 0.022, {0.08, 0.15}, {0.06, 0.09, 0.10, 0.10, 0.10, 0.09}},     // P
    {-0.028, 0.008, {-0.04, -0.09}, {0.0, 0.0, 0.0, -0.05, -0.08, -0.10}},   // Q
    {0.000, 0.011, {0.70, 1.20}, {0.25, 0.55, 0.90, 1.35, 1.55, 1.20}},      // R
    {0.030, 0.010, {-0.12, -0.25}, {-1.00, -1.35, -0.90, -0.50, -0.30, -0.15}}, // S
    {0.300, 0.050, {0.20, 0.32}, {0.08, 0.30, 0.42, 0.45, 0.38, 0.28}},      // T
}};

// Wave boundaries around the R peak (s) for the annotations.
constexpr double POnset = -0.215, POffset = -0.105, QrsOnset = -0.045, QrsOffset = 0.050, TOffset = 0.420;

// A small deterministic generator (xorshift), so that every build writes the same sample.
class Noise {
public:
    // A state of zero would stay zero through every shift and XOR, so seed 0 is replaced and gives
    // the same sequence as seed 1.
    explicit Noise(std::uint32_t seed) : m_state(seed ? seed : 1u) {}
    double uniform()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The low 24 bits divided by 2^24 give a value from 0 up to but not including 1.
        return (m_state & 0xFFFFFF) / double(0x1000000);
    }
    // The sum of four uniform values approximates a bell curve. Less 2 it is centred on zero,
    // stays within -2 to 2 and has a standard deviation of about 0.58, not 1. Each call advances
    // the state four times.
    double gaussian() { return uniform() + uniform() + uniform() + uniform() - 2.0; }

private:
    std::uint32_t m_state;
};

// Civil date arithmetic for TS values: days since 1970-01-01 and back.
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no other month.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps the year within the 400-year era between 0
    // and 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4, year of era 369, day of year 306 and day of era
    // 135080. Then 4 * 146097 + 135080 - 719468 = 0, the epoch.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years. Day 0 gives era 4, day of era 135080,
// year 369 and day of year 306. That makes mp 10, so the date is day 1 of month 1, and the year
// goes up by one to 1970 because the month is January.
void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

class Clock {
public:
    explicit Clock(const std::string& start)
    {
        int y = 0;
        unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
        // The length test is needed beside the field count: with 13 digits sscanf would still fill
        // six fields, taking a single digit as the seconds. Text after the first 14 characters is
        // ignored.
        if (start.size() < 14 ||
            std::sscanf(start.c_str(), "%4d%2u%2u%2u%2u%2u", &y, &mo, &d, &h, &mi, &s) != 6)
            throw std::invalid_argument("start time must be YYYYMMDDHHMMSS");
        // Kept as whole milliseconds since 1970 with no time zone applied, so At only adds an
        // offset and splits the sum again.
        m_startMs = ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000LL + s * 1000LL;
    }
    // TS text of start + seconds, to the millisecond.
    std::string At(double seconds) const
    {
        const long long ms = m_startMs + std::llround(seconds * 1000.0);
        long long days = ms / 86400000LL;
        long long rest = ms % 86400000LL;
        // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For
        // -1 ms this borrows a day and gives 23:59:59.999 of the day before.
        if (rest < 0) {
            rest += 86400000LL;
            --days;
        }
        int y = 0;
        unsigned mo = 0, d = 0;
        CivilFromDays(days, y, mo, d);
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02u%02u%02lld%02lld%02lld.%03lld", y, mo, d, rest / 3600000,
                      rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
        return text;
    }

private:
    long long m_startMs = 0;
};

struct Beat {
    double peak; // s
    double rr;   // s, to the next beat
};

std::vector<Beat> Beats(const SynthOptions& options)
{
    std::vector<Beat> beats;
    const double meanRr = 60.0 / options.heartRate;
    double t = 0.35;
    // Runs one second past the end, because a beat whose peak lies beyond the last sample can
    // still put its P wave inside the series. The first peak at 0.35 s is below the limit for any
    // accepted length, so the list is never empty.
    while (t < options.seconds + 1.0) {
        // The interval swings by 4 percent around the mean over a 4 s cycle. At 72 beats per
        // minute the mean is 0.833 s, the first interval 0.851 s, and the second peak falls at
        // about 1.201 s.
        const double rr = meanRr * (1.0 + 0.04 * std::sin(2.0 * Pi * t / 4.0));
        beats.push_back({t, rr});
        t += rr;
    }
    return beats;
}

// Lead I, lead II and V1..V6 at time t (mV), without wander and noise.
void Dipole(const std::vector<Beat>& beats, std::size_t& first, double t, double out[8])
{
    for (int k = 0; k < 8; ++k)
        out[k] = 0.0;
    // The caller owns this cursor and it only moves forward. It must start at 0 and be used with
    // times that do not decrease, or earlier beats would be missing from the sum.
    while (first < beats.size() && beats[first].peak < t - 1.0)
        ++first;
    // One second either side is enough for each wave: at the slowest accepted rate the T wave
    // centre lies some 0.59 s after the peak and its cut-off 0.3 s later, and the P wave starts
    // less than 0.3 s before the peak.
    for (std::size_t b = first; b < beats.size() && beats[b].peak < t + 1.0; ++b) {
        // The T wave's delay grows with the square root of the interval, with 0.8 s as the
        // reference. Its width stays the same.
        const double stretch = std::sqrt(beats[b].rr / 0.8);
        for (std::size_t w = 0; w < Waves.size(); ++w) {
            const Wave& wave = Waves[w];
            const double centre = beats[b].peak + (w == 4 ? wave.offset * stretch : wave.offset);
            const double x = (t - centre) / wave.width;
            // Beyond six widths the Gaussian is below 2e-8 of its peak, far less than one digit at
            // the default scale, so the exponential is skipped.
            if (x < -6.0 || x > 6.0)
                continue;
            const double g = std::exp(-0.5 * x * x);
            out[0] += wave.limb[0] * g;
            out[1] += wave.limb[1] * g;
            for (int c = 0; c < 6; ++c)
                out[2 + c] += wave.chest[c] * g;
        }
    }
}

void LeadValues(const double d[8], double out[12])
{
    const double i = d[0], ii = d[1];
    out[0] = i;
    out[1] = ii;
    out[2] = ii - i;
    out[3] = -(i + ii) / 2.0;
    out[4] = i - ii / 2.0;
    out[5] = ii - i / 2.0;
    for (int c = 0; c < 6; ++c)
        out[6 + c] = d[2 + c];
}

// Collects text in memory and passes it to the stream in blocks of about 64 KB, since a recording
// is written digit by digit. It keeps a reference, so the stream must outlive it, and nothing is
// sure to have reached the stream before Flush.
class Writer {
public:
    explicit Writer(std::ostream& out) : m_out(out) { m_buffer.reserve(1 << 16); }
    ~Writer() { Flush(); }
    Writer& operator<<(const std::string& text)
    {
        m_buffer += text;
        if (m_buffer.size() > (1 << 16))
            Flush();
        return *this;
    }
    Writer& operator<<(const char* text) { return *this << std::string(text); }
    void Digit(int value)
    {
        char text[16];
        auto result = std::to_chars(text, text + sizeof text, value);
        // to_chars writes no terminating zero, so the end pointer bounds the text. The space that
        // follows separates the digits and also stands after the last one.
        m_buffer.append(text, result.ptr);
        m_buffer += ' ';
        if (m_buffer.size() > (1 << 16))
            Flush();
    }
    void Flush()
    {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

private:
    std::ostream& m_out;
    std::string m_buffer;
};

std::string Num(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Measurement(Writer& w, const std::string& indent, const char* code, const std::string& value, const char* unit)
{
    w << indent << "<component><annotation><code code=\"" << code
      << "\" codeSystem=\"2.16.840.1.113883.6.24\" codeSystemName=\"MDC\"/>"
      << "<value xsi:type=\"PQ\" value=\"" << value << "\" unit=\"" << unit << "\"/></annotation></component>\n";
}

// The form of low and high must fit the flag: timestamps from Clock::At when absolute, plain
// milliseconds from the start of the sequence otherwise. A null lead leaves out the lead boundary,
// so the annotation names no lead.
void WaveAnnotation(Writer& w, const std::string& indent, const char* wave, const std::string& low,
                    const std::string& high, bool absolute, const char* lead)
{
    w << indent << "<component><annotation><code code=\"MDC_ECG_WAVC\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
      << "<value xsi:type=\"CE\" code=\"" << wave << "\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
      << "<support><supportingROI classCode=\"ROIBND\"><code code=\"ROIPS\" codeSystem=\"2.16.840.1.113883.5.4\"/>";
    if (absolute)
        w << "<component><boundary><code code=\"TIME_ABSOLUTE\" codeSystem=\"2.16.840.1.113883.5.4\"/>"
          << "<value xsi:type=\"IVL_TS\"><low value=\"" << low << "\"/><high value=\"" << high
          << "\"/></value></boundary></component>";
    else
        w << "<component><boundary><code code=\"TIME_RELATIVE\" codeSystem=\"2.16.840.1.113883.5.4\"/>"
          << "<value xsi:type=\"IVL_PQ\"><low value=\"" << low << "\" unit=\"ms\"/><high value=\"" << high
          << "\" unit=\"ms\"/></value></boundary></component>";
    if (lead)
        w << "<component><boundary><code code=\"" << lead << "\" codeSystem=\"2.16.840.1.113883.6.24\"/></boundary></component>";
    w << "</supportingROI></support></annotation></component>\n";
}

// Writes one sequence set: a time sequence, then one sequence of digits per lead. The length comes
// from the seconds argument, not from the options, because the representative beat is shorter than
// the rhythm. The noise generator is advanced only when wander is true.
void Sequences(Writer& w, const SynthOptions& options, const Clock& clock, bool relative, double seconds,
               const std::vector<Beat>& beats, double timeShift, Noise& noise, bool wander)
{
    const int samples = static_cast<int>(std::lround(seconds * options.sampleRate));
    w << "<component><sequenceSet>\n";
    w << "<component><sequence><code code=\"" << (relative ? "TIME_RELATIVE" : "TIME_ABSOLUTE")
      << "\" codeSystem=\"2.16.840.1.113883.5.4\"/>";
    if (relative)
        w << "<value xsi:type=\"GLIST_PQ\"><head value=\"0.000\" unit=\"s\"/>";
    else
        w << "<value xsi:type=\"GLIST_TS\"><head value=\"" << clock.At(0.0) << "\"/>";
    // Readers get the rate back from this text, so its precision matters: 500 Hz gives 0.002000,
    // and 300 Hz gives 0.003333, which is still 300 when inverted and rounded.
    w << "<increment value=\"" << Num(1.0 / options.sampleRate, 6) << "\" unit=\"s\"/></value></sequence></component>\n";

    const int leads = options.leadCount == 1 ? 1 : 12;
    // Generated lead by lead; the dipole is cheap enough to compute again for each lead.
    for (int lead = 0; lead < leads; ++lead) {
        const int index = options.leadCount == 1 ? 1 : lead;
        w << "<component><sequence><code code=\"" << LeadCodes[index]
          << "\" codeSystem=\"2.16.840.1.113883.6.24\" codeSystemName=\"MDC\"/>"
          << "<value xsi:type=\"SLIST_PQ\"><origin value=\"0\" unit=\"uV\"/><scale value=\""
          << Num(options.microvoltsPerDigit, 3) << "\" unit=\"uV\"/><digits>";
        // Each lead starts again at time zero, so the forward-only cursor has to start again too.
        std::size_t first = 0;
        // At the default 2.5 microvolts per digit this is 400, so an R peak of 1.20 mV becomes 480
        // digits before wander and noise.
        const double digitsPerMv = 1000.0 / options.microvoltsPerDigit;
        for (int s = 0; s < samples; ++s) {
            const double t = s / double(options.sampleRate);
            double d[8], values[12];
            Dipole(beats, first, t + timeShift, d);
            LeadValues(d, values);
            double mv = values[index];
            // The wander is a 4 s sine of 0.04 mV, shifted by one radian per lead so that the
            // leads do not drift in step. The noise adds at most 0.016 mV either way.
            if (wander)
                mv += 0.04 * std::sin(2.0 * Pi * 0.25 * t + index) + 0.008 * noise.gaussian();
            w.Digit(static_cast<int>(std::lround(mv * digitsPerMv)));
        }
        w << "</digits></value></sequence></component>\n";
    }
    w << "</sequenceSet></component>\n";
}

} // namespace

// The casts drop any fraction, which loses nothing for the whole-numbered bounds defined in the
// header.
std::string OptionRange::Words() const
{
    const std::string highWords = std::to_string(static_cast<long long>(high));
    if (lowIncluded)
        return std::to_string(static_cast<long long>(low)) + " to " + highWords;
    return "above " + std::to_string(static_cast<long long>(low)) + " and up to " + highWords;
}

bool IsLeadCount(int leadCount)
{
    return leadCount == 1 || leadCount == 12;
}

long RhythmSamples(const SynthOptions& options)
{
    // The largest accepted length and rate give 604,800,000 samples, which fits in 32 bits, so
    // callers can narrow the count to int.
    return std::lround(options.seconds * options.sampleRate);
}

void CheckSynthOptions(const SynthOptions& options)
{
    if (!IsLeadCount(options.leadCount))
        throw std::invalid_argument("lead count must be 1 or 12");
    if (!SampleRateRange.Holds(options.sampleRate))
        throw std::invalid_argument("sample rate must be " + SampleRateRange.Words() + " Hz");
    if (!LengthRange.Holds(options.seconds))
        throw std::invalid_argument("length must be " + LengthRange.Words() + " s");
    if (!HeartRateRange.Holds(options.heartRate))
        throw std::invalid_argument("heart rate must be " + HeartRateRange.Words() + " per minute");
    // Written as a negated comparison so that a NaN fails it as well. Infinity needs its own test,
    // since it is greater than zero.
    if (!(options.microvoltsPerDigit > 0.0 && std::isfinite(options.microvoltsPerDigit)))
        throw std::invalid_argument("scale must be positive");
    // Comes after the range checks because rounding a NaN or a huge product would give no usable
    // count. A length of 0.0005 s at 500 Hz passes its range but rounds to 0 samples and is
    // refused here.
    if (RhythmSamples(options) < 1)
        throw std::invalid_argument("length and rate give no sample");
}

void WriteSyntheticAecg(const SynthOptions& options, std::ostream& out)
{
    CheckSynthOptions(options);

    // The start time is validated here and not by CheckSynthOptions. Both can throw, and both run
    // before the writer exists, so rejected options leave the stream untouched.
    const Clock clock(options.start);
    const auto beats = Beats(options);
    Noise noise(options.seed);
    Writer w(out);

    const double meanRrMs = 60000.0 / options.heartRate;
    // Follows the square root of the mean interval, like the T wave in Dipole: at 72 beats per
    // minute 392 * 0.913 gives about 358 ms.
    const double qtMs = 400.0 * std::sqrt(meanRrMs / 1000.0) * 0.98;
    // Bazett's correction divides by the same square root, so this comes to 392 ms at every heart
    // rate.
    const double qtcB = qtMs / std::sqrt(meanRrMs / 1000.0);

    w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!-- Synthetic resting ECG written by ecgsynth: not a patient recording. -->\n"
      << "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "type=\"Observation\">\n"
      << "<id root=\"5b8f2c1e-7a43-4d9e-9c21-0e6d1f3a2b44\"/>\n"
      << "<code code=\"93000\" codeSystem=\"2.16.840.1.113883.6.12\" codeSystemName=\"CPT-4\"/>\n"
      << "<effectiveTime><low value=\"" << clock.At(0.0) << "\"/><high value=\"" << clock.At(options.seconds)
      << "\"/></effectiveTime>\n"
      << "<componentOf><timepointEvent><code code=\"VISIT_2\" codeSystem=\"2.16.840.1.113883.3.2\" displayName=\"Visit 2\"/>\n"
      << "<componentOf><subjectAssignment><subject><trialSubject>"
      << "<id root=\"2.16.840.1.113883.3.400\" extension=\"" << options.subjectId << "\"/>"
      << "<subjectDemographicPerson><name>Synthetic Subject</name>"
      << "<administrativeGenderCode code=\"F\" codeSystem=\"2.16.840.1.113883.5.1\"/>"
      << "<birthTime value=\"19710315\"/></subjectDemographicPerson></trialSubject></subject>\n"
      << "<componentOf><clinicalTrial><id root=\"2.16.840.1.113883.3.400\" extension=\"TRIAL-SYN-01\"/>"
      << "<title>Synthetic Cardiac Safety Trial</title>"
      << "<location><trialSite><id root=\"2.16.840.1.113883.3.400\" extension=\"SITE-07\"/>"
      << "<location><name>Sample Site</name></location></trialSite></location>"
      << "<responsibleParty><trialInvestigator><id root=\"2.16.840.1.113883.3.400\" extension=\"INV-11\"/>"
      << "<investigatorPerson><name>Dr. Sample</name></investigatorPerson></trialInvestigator></responsibleParty>"
      << "</clinicalTrial></componentOf></subjectAssignment></componentOf></timepointEvent></componentOf>\n"
      << "<component><series><id root=\"9e0c4b7a-31d2-4f55-8a10-6c2b9d7e5f01\"/>"
      << "<code code=\"RHYTHM\" codeSystem=\"2.16.840.1.113883.5.4\"/>\n"
      << "<effectiveTime><low value=\"" << clock.At(0.0) << "\"/><high value=\"" << clock.At(options.seconds)
      << "\"/></effectiveTime>\n";

    // Written before the representative beat. It draws from the noise generator while the beat
    // does not, so switching the median off leaves the rhythm digits unchanged.
    Sequences(w, options, clock, false, options.seconds, beats, 0.0, noise, true);

    if (options.median) {
        // One representative beat of 1.2 s with its R peak at 0.5 s.
        const std::vector<Beat> single = {{0.5, 60.0 / options.heartRate}};
        w << "<derivation><derivedSeries><code code=\"REPRESENTATIVE_BEAT\" codeSystem=\"2.16.840.1.113883.5.4\"/>\n"
          << "<effectiveTime><low value=\"" << clock.At(0.0) << "\"/><high value=\"" << clock.At(options.seconds)
          << "\"/></effectiveTime>\n";
        Sequences(w, options, clock, true, 1.2, single, 0.0, noise, false);
        if (options.annotations) {
            w << "<subjectOf><annotationSet>\n";
            Measurement(w, "", "MDC_ECG_HEART_RATE", Num(options.heartRate, 0), "bpm");
            // The R peak of the single beat in milliseconds, which must agree with the 0.5 s given
            // to it above. The P wave then runs from 285 to 395 ms and the QRS from 455 to 550 ms.
            const double r = 500.0;
            WaveAnnotation(w, "", "MDC_ECG_WAVC_PWAVE", Num(r + POnset * 1000, 0), Num(r + POffset * 1000, 0), false, nullptr);
            WaveAnnotation(w, "", "MDC_ECG_WAVC_QRSWAVE", Num(r + QrsOnset * 1000, 0), Num(r + QrsOffset * 1000, 0), false, nullptr);
            WaveAnnotation(w, "", "MDC_ECG_WAVC_TWAVE", Num(r + QrsOffset * 1000 + 20, 0), Num(r + TOffset * 1000, 0), false, nullptr);
            w << "</annotationSet></subjectOf>\n";
        }
        w << "</derivedSeries></derivation>\n";
    }

    if (options.annotations) {
        w << "<subjectOf><annotationSet><activityTime value=\"" << clock.At(0.0) << "\"/>\n";
        Measurement(w, "", "MDC_ECG_HEART_RATE", Num(options.heartRate, 0), "bpm");
        // The intervals follow from the boundary constants, 170 ms for PR and 95 ms for QRS, and
        // are the same at every heart rate.
        Measurement(w, "", "MDC_ECG_TIME_PD_PR", Num((QrsOnset - POnset) * 1000, 0), "ms");
        Measurement(w, "", "MDC_ECG_TIME_PD_QRS", Num((QrsOffset - QrsOnset) * 1000, 0), "ms");
        Measurement(w, "", "MDC_ECG_TIME_PD_QT", Num(qtMs, 0), "ms");
        Measurement(w, "", "MDC_ECG_TIME_PD_QTcB", Num(qtcB, 0), "ms");
        Measurement(w, "", "MDC_ECG_ANGLE_QRS_FRONT", "58", "deg");
        w << "<component><annotation><code code=\"MDC_ECG_INTERPRETATION\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
          << "<value xsi:type=\"ST\">Sinus rhythm. Normal ECG.</value>\n"
          << "<component><annotation><code code=\"MDC_ECG_INTERPRETATION_STATEMENT\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
          << "<value xsi:type=\"ST\">Sinus rhythm</value></annotation></component>\n"
          << "<component><annotation><code code=\"MDC_ECG_INTERPRETATION_SUMMARY\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
          << "<value xsi:type=\"ST\">Normal ECG</value></annotation></component>\n"
          << "</annotation></component>\n";
        // A QT measurement on lead II confirmed by its onset and offset markers.
        if (!beats.empty()) {
            // Prefers the second beat and falls back to the first when the list holds only one.
            const Beat& b = beats[1 < beats.size() ? 1 : 0];
            // Onset and duration are each rounded to the millisecond before they are added, so the
            // distance between the written markers equals the written QT value. At the defaults
            // the onset is 1.156 s, the QT 358 ms and the offset 1.514 s.
            const double onset = std::round((b.peak + QrsOnset) * 1000.0) / 1000.0;
            const double offset = onset + std::round(qtMs) / 1000.0;
            w << "<component><annotation><code code=\"MDC_ECG_TIME_PD_QT\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
              << "<value xsi:type=\"PQ\" value=\"" << Num(std::round(qtMs), 0) << "\" unit=\"ms\"/>\n";
            // The markers are 2 ms wide and lie inside the interval: the QT runs from the low end
            // of this one to the high end of the T wave marker.
            WaveAnnotation(w, "", "MDC_ECG_WAVC_QRSWAVE", clock.At(onset), clock.At(onset + 0.002), true, "MDC_ECG_LEAD_II");
            WaveAnnotation(w, "", "MDC_ECG_WAVC_TWAVE", clock.At(offset - 0.002), clock.At(offset), true, "MDC_ECG_LEAD_II");
            w << "</annotation></component>\n";
        }
        // Each beat: a container of its P, QRS and T waves.
        for (const Beat& b : beats) {
            // Must stay the same formula as in Dipole, so that the annotated end of the T wave
            // moves with the drawn wave.
            const double stretch = std::sqrt(b.rr / 0.8);
            // Leaves out beats that do not fit wholly in the series, among them those Beats adds
            // past the end. With a 10 s length, a peak at 9.6 s and an interval of 0.8 s put the T
            // wave end at 10.02 s, so that beat gets no container though its samples are drawn.
            if (b.peak + POnset < 0.0 || b.peak + TOffset * stretch >= options.seconds)
                continue;
            w << "<component><annotation><code code=\"MDC_ECG_BEAT\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
              << "<value xsi:type=\"CE\" code=\"MDC_ECG_BEAT_NORMAL\" codeSystem=\"2.16.840.1.113883.6.24\"/>\n";
            WaveAnnotation(w, "  ", "MDC_ECG_WAVC_PWAVE", clock.At(b.peak + POnset), clock.At(b.peak + POffset), true, nullptr);
            WaveAnnotation(w, "  ", "MDC_ECG_WAVC_QRSWAVE", clock.At(b.peak + QrsOnset), clock.At(b.peak + QrsOffset), true, nullptr);
            WaveAnnotation(w, "  ", "MDC_ECG_WAVC_TWAVE", clock.At(b.peak + QrsOffset + 0.02),
                           clock.At(b.peak + TOffset * stretch), true, nullptr);
            w << "</annotation></component>\n";
        }
        w << "</annotationSet></subjectOf>\n";
    }
    w << "</series></component>\n</AnnotatedECG>\n";
    w.Flush();
}

// Uses neither the start time nor the annotation and median options, so an unusable start does not
// make it throw.
std::vector<std::vector<short>> SynthesizeLeads(const SynthOptions& options)
{
    CheckSynthOptions(options);
    const auto beats = Beats(options);
    Noise noise(options.seed);
    const int samples = static_cast<int>(RhythmSamples(options));
    const int leads = options.leadCount == 1 ? 1 : 12;
    const double digitsPerMv = 1000.0 / options.microvoltsPerDigit;
    std::vector<std::vector<short>> result(leads, std::vector<short>(static_cast<std::size_t>(samples)));
    // A single cursor is enough because time is the outer loop here and never goes back.
    std::size_t first = 0;
    for (int s = 0; s < samples; ++s) {
        const double t = s / double(options.sampleRate);
        double d[8], values[12];
        Dipole(beats, first, t, d);
        LeadValues(d, values);
        for (int lead = 0; lead < leads; ++lead) {
            const int index = options.leadCount == 1 ? 1 : lead;
            // Repeats the wander and noise formula of Sequences, so a change belongs in both.
            // Noise is drawn here across the leads of each sample, there along each lead, so with
            // 12 leads the two outputs share the waveform but not the noise on each sample.
            const double mv = values[index] + 0.04 * std::sin(2.0 * Pi * 0.25 * t + index) + 0.008 * noise.gaussian();
            const long digits = std::lround(mv * digitsPerMv);
            // Limits the value before narrowing, so a very fine scale flattens the peaks instead
            // of wrapping their sign. At 0.01 microvolts per digit the limit is reached at about
            // 0.33 mV.
            result[lead][s] = static_cast<short>(std::clamp(digits, -32767L, 32767L));
        }
    }
    return result;
}

} // namespace ZEVO::Tools
