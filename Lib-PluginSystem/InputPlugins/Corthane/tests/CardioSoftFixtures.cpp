/*
 * Generates CardioSoft XML in memory or onto a stream, so tests can have files of chosen leads,
 * rates and lengths. The options decide which of the median, strip and full-disclosure groups
 * appear, and their sample texts all go through one buffered writer. Sample values are computed
 * from lead position, index and rate, so a caller can work out what a reader should return. The
 * stored fixtures are such texts, some of them damaged afterwards by text replacement, which ties
 * those replacements to the exact output of the generator.
 */
#include "Lib-PluginSystem/InputPlugins/Corthane/tests/CardioSoftFixtures.h"

#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace ZEVO::Corthane::Fixtures {

namespace {

using ReaderTests::Replaced;
using ReaderTests::ReplacedAll;

// Decimal sample texts, written as they are produced.
class SampleWriter
{
public:
    // Keeps references to the stream and the separator, so both must outlive the writer.
    SampleWriter(std::ostream& out, const char* separator) : m_out(out), m_separator(separator) { m_buffer.reserve(1 << 16); }
    // The last samples reach the stream here, so a writer has to go out of scope before anything
    // that follows its samples is written to the same stream.
    ~SampleWriter() { Flush(); }

    void Put(std::int16_t value)
    {
        // The separator goes before a sample, not after it, so the text neither starts nor ends
        // with one. It is skipped once when Insert has already written it: 5, markup, 7 gives
        // "5,<markup>7" with a comma as separator.
        if (m_count++ > 0 && !std::exchange(m_separated, false))
            m_buffer += m_separator;
        // The longest value, -32768, takes 6 characters, so the conversion always fits and its
        // error code needs no check.
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_buffer.append(digits, end);
        // Flushing 64 bytes short of the reserved 65536 leaves room for one more short separator
        // and number without the buffer growing.
        if (m_buffer.size() > (1 << 16) - 64)
            Flush();
    }

    // Markup between two samples, after the separator.
    void Insert(const char* markup)
    {
        // Before the first sample there is nothing to separate, so the flag stays false and the
        // markup stands alone. Of several insertions in a row, the first alone adds a separator.
        if (m_count > 0 && !std::exchange(m_separated, true))
            m_buffer += m_separator;
        m_buffer += markup;
    }

    void Flush()
    {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

private:
    std::ostream& m_out;
    const char* m_separator;
    std::int64_t m_count = 0;
    bool m_separated = false;
    std::string m_buffer;
};

// Writes one lead as one element. The lead's name is just the attribute; index, its position in
// the list, picks the waveform.
void WaveformData(std::ostream& out, const std::string& indent, const CardioSoftOptions& o, const std::string& lead,
                  int index, std::int64_t count, int rate)
{
    out << indent << "<WaveformData lead=\"" << lead << "\">";
    {
        // The inner block destroys the writer, and so flushes it, before the closing tag goes out;
        // without it the tag would land ahead of the buffered samples.
        SampleWriter writer(out, o.separator);
        for (std::int64_t i = 0; i < count; ++i)
            writer.Put(Sample(index, i, rate));
    }
    out << "</WaveformData>\n";
}

} // namespace

// Depends on nothing but its arguments: position 1 at the same rate gives the same values in the
// strip, the median and the full disclosure.
std::int16_t Sample(int lead, std::int64_t index, int sampleRate)
{
    return ReaderTests::BeatSample(lead, index, sampleRate);
}

void WriteCardioSoftXml(const CardioSoftOptions& o, std::ostream& out)
{
    // The text is bytes in the declared ISO-8859-1: \xe4 is one byte there and would not be valid
    // UTF-8. The measurements agree with each other, so keep them in step when changing one: the
    // PQ interval is 280 - 120 = 160, the P duration 224 - 120 = 104, the QRS duration 372 - 280 =
    // 92, the QT interval 664 - 280 = 384, and 60000 / 75 gives the RR interval of 800.
    out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        << "<CardiologyXML>\n"
        << "  <ObservationType>RestECG</ObservationType>\n"
        << "  <ObservationDateTime>\n    <Hour>9</Hour>\n    <Minute>5</Minute>\n    <Second>0</Second>\n"
        << "    <Day>7</Day>\n    <Month>3</Month>\n    <Year>2008</Year>\n  </ObservationDateTime>\n"
        << "  <ClinicalInfo>\n    <ReasonForStudy>Pre-operative</ReasonForStudy>\n"
        << "    <DeviceInfo>\n      <Desc>MAC 5500</Desc>\n      <SoftwareVer>010A</SoftwareVer>\n"
        << "      <AnalysisVer>243</AnalysisVer>\n    </DeviceInfo>\n  </ClinicalInfo>\n"
        << "  <PatientVisit>\n    <AssignedPatientLocation>\n      <Facility>Station 4B</Facility>\n"
        << "    </AssignedPatientLocation>\n  </PatientVisit>\n"
        << "  <PatientInfo>\n    <PID>CS-40917</PID>\n"
        << "    <Name>\n      <FamilyName>J\xe4ger</FamilyName>\n      <GivenName>Anna</GivenName>\n    </Name>\n"
        << "    <Gender>Female</Gender>\n"
        << "    <BirthDateTime>\n      <Day>2</Day>\n      <Month>4</Month>\n      <Year>1953</Year>\n    </BirthDateTime>\n"
        << "  </PatientInfo>\n"
        << "  <FilterSetting>\n    <CubicSpline>Yes</CubicSpline>\n    <Filter50Hz>Yes</Filter50Hz>\n"
        << "    <Filter60Hz>No</Filter60Hz>\n    <LowPass units=\"Hz\">150</LowPass>\n"
        << "    <HighPass units=\"Hz\">0.04</HighPass>\n  </FilterSetting>\n"
        << "  <Interpretation>\n    <Diagnosis>\n      <DiagnosisText>Sinus rhythm</DiagnosisText>\n"
        << "      <DiagnosisText>Normal ECG</DiagnosisText>\n    </Diagnosis>\n  </Interpretation>\n"
        << "  <RestingECGMeasurements>\n"
        << "    <VentricularRate units=\"BPM\">75</VentricularRate>\n"
        << "    <PQInterval units=\"ms\">160</PQInterval>\n    <PDuration units=\"ms\">104</PDuration>\n"
        << "    <QRSDuration units=\"ms\">92</QRSDuration>\n    <QTInterval units=\"ms\">384</QTInterval>\n"
        << "    <QTCInterval units=\"ms\">428</QTCInterval>\n    <RRInterval units=\"ms\">800</RRInterval>\n"
        << "    <PPInterval units=\"ms\">800</PPInterval>\n"
        << "    <PAxis units=\"degrees\">52</PAxis>\n    <RAxis units=\"degrees\">-8</RAxis>\n"
        << "    <TAxis units=\"degrees\">41</TAxis>\n"
        << "    <POnset units=\"ms\">120</POnset>\n    <POffset units=\"ms\">224</POffset>\n"
        << "    <QOnset units=\"ms\">280</QOnset>\n    <QOffset units=\"ms\">372</QOffset>\n"
        << "    <TOffset units=\"ms\">664</TOffset>\n";
    // The median has no lead list of its own and takes stripLeads, so clearing that list while
    // median stays true leaves a group with 0 leads.
    if (o.median) {
        // 0.6 seconds in whole samples: 500 Hz gives 300. Multiplying first keeps the integer
        // division from dropping the fraction.
        const int samples = o.medianRate * 6 / 10;
        out << "    <MedianSamples>\n      <NumberOfLeads>" << o.stripLeads.size() << "</NumberOfLeads>\n"
            << "      <SampleRate units=\"Hz\">" << o.medianRate << "</SampleRate>\n"
            << "      <ChannelSampleCountTotal>" << samples << "</ChannelSampleCountTotal>\n"
            << "      <Resolution units=\"uVperLsb\">" << o.resolution << "</Resolution>\n";
        for (std::size_t k = 0; k < o.stripLeads.size(); ++k)
            WaveformData(out, "      ", o, o.stripLeads[k], static_cast<int>(k), samples, o.medianRate);
        out << "    </MedianSamples>\n";
    }
    out << "  </RestingECGMeasurements>\n";
    if (!o.stripLeads.empty()) {
        out << "  <StripData>\n    <NumberOfLeads>" << o.stripLeads.size() << "</NumberOfLeads>\n"
            << "    <SampleRate units=\"Hz\">" << o.stripRate << "</SampleRate>\n"
            << "    <ChannelSampleCountTotal>" << o.stripSamples << "</ChannelSampleCountTotal>\n"
            << "    <Resolution units=\"uVperLsb\">" << o.resolution << "</Resolution>\n";
        for (std::size_t k = 0; k < o.stripLeads.size(); ++k)
            WaveformData(out, "    ", o, o.stripLeads[k], static_cast<int>(k), o.stripSamples, o.stripRate);
        out << "  </StripData>\n";
    }
    if (!o.fullDisclosureLeads.empty()) {
        // Being 64-bit, this makes the whole product for SampleCountTotal 64-bit, so long
        // recordings at high rates do not overflow int.
        const auto channels = static_cast<std::int64_t>(o.fullDisclosureLeads.size());
        out << "  <FullDisclosure>\n    <StartTime>\n      <Hour>9</Hour>\n      <Minute>0</Minute>\n"
            << "      <Second>0</Second>\n    </StartTime>\n"
            << "    <NumberOfChannels>" << channels << "</NumberOfChannels>\n"
            << "    <SampleRate units=\"Hz\">" << o.fullDisclosureRate << "</SampleRate>\n"
            << "    <Resolution units=\"uVperLsb\">" << o.resolution << "</Resolution>\n"
            << "    <LeadOrder>";
        for (std::size_t k = 0; k < o.fullDisclosureLeads.size(); ++k)
            out << (k ? "," : "") << o.fullDisclosureLeads[k];
        // The total covers all channels together, unlike ChannelSampleCountTotal in the other
        // groups: 3 channels at 500 Hz for 4 seconds give 6000.
        out << "</LeadOrder>\n    <FullDisclosureData>\n"
            << "      <SampleCountTotal>" << channels * o.fullDisclosureRate * o.fullDisclosureSeconds
            << "</SampleCountTotal>\n";
        {
            SampleWriter writer(out, o.separator);
            for (std::int64_t second = 0; second < o.fullDisclosureSeconds; ++second) {
                // The markup falls at the start of the middle second: before second 2 of 4. With a
                // single second that is second 0, ahead of every sample.
                if (o.fullDisclosureComment && second == o.fullDisclosureSeconds / 2)
                    writer.Insert(o.fullDisclosureComment);
                // Samples are stored in blocks of one second, each channel's whole second in turn
                // in LeadOrder. At 500 Hz, channel 1 of second 2 starts at value 2 * 3 * 500 + 500
                // = 3500 when there are 3 channels. The index runs on across seconds, so each
                // channel stays one continuous signal.
                for (std::int64_t k = 0; k < channels; ++k)
                    for (std::int64_t i = 0; i < o.fullDisclosureRate; ++i)
                        writer.Put(Sample(static_cast<int>(k), second * o.fullDisclosureRate + i, o.fullDisclosureRate));
            }
        }
        out << "\n    </FullDisclosureData>\n  </FullDisclosure>\n";
    }
    out << "</CardiologyXML>\n";
}

std::string CardioSoftXml(const CardioSoftOptions& options)
{
    std::ostringstream out;
    WriteCardioSoftXml(options, out);
    return out.str();
}

// Pairs of file name and content; nothing is written to disk here.
std::vector<std::pair<std::string, std::string>> StoredFixtures()
{
    CardioSoftOptions resting;
    CardioSoftOptions disclosure;
    // Without strip and median, full disclosure is the sole source of leads; the blank separator
    // covers the other way of parting samples.
    disclosure.stripLeads.clear();
    disclosure.median = false;
    disclosure.fullDisclosureLeads = {"I", "II", "V5"};
    disclosure.fullDisclosureSeconds = 4;
    disclosure.separator = " ";
    CardioSoftOptions small;
    small.stripLeads = {"I", "II", "v4"};
    small.stripSamples = 1000;

    // Each broken item costs only itself: a lead whose text stops at a decimal point, a
    // measurement without units, a marker that is not a time, a VentricularRate of 0.
    std::string items = CardioSoftXml(small);
    // The median stands before the strip and can hold an element for the same lead II, so the
    // search for that lead starts at StripData to damage the strip's copy.
    const std::size_t strip = items.find("  <StripData>");
    items = items.substr(0, strip) +
            Replaced(items.substr(strip), "<WaveformData lead=\"II\">-13,-12,", "<WaveformData lead=\"II\">-13,-12.5,");
    // From here on the edits change lengths ahead of the strip, so the offset in strip no longer
    // holds.
    items = Replaced(items, "<PAxis units=\"degrees\">", "<PAxis>");
    items = Replaced(items, "<QOnset units=\"ms\">280<", "<QOnset units=\"ms\">early<");
    items = Replaced(items, "<VentricularRate units=\"BPM\">75<", "<VentricularRate units=\"BPM\">0<");

    // Two leads of full disclosure at a declared 2 000 000 000 Hz, with 8 samples in all: the rate
    // is far beyond what the bytes hold.
    CardioSoftOptions fast;
    // With strip and median gone, the text has a single SampleRate for the later replacement to
    // hit. It is generated at 4 Hz for 1 second, 2 * 4 = 8 samples, and just the declared rate is
    // changed afterwards.
    fast.stripLeads.clear();
    fast.median = false;
    fast.fullDisclosureLeads = {"I", "II"};
    fast.fullDisclosureRate = 4;
    fast.fullDisclosureSeconds = 1;

    // Two leads of full disclosure whose SampleCountTotal is empty: the samples are there, their
    // count is not.
    CardioSoftOptions uncounted;
    uncounted.stripLeads.clear();
    uncounted.median = false;
    uncounted.fullDisclosureLeads = {"I", "II"};
    // The replacement below looks for a total of 1000, which is 2 leads for 1 second at 500 Hz;
    // another default rate needs another search text.
    uncounted.fullDisclosureSeconds = 1;

    CardioSoftOptions both = small;
    both.fullDisclosureLeads = {"I", "II"};
    both.fullDisclosureSeconds = 2;

    // Zero resolution is set with ReplacedAll because each group of leads carries its own
    // Resolution element. The search text expects the default of 5.
    return {
        {"cardiosoft_resting_12lead_500hz.xml", CardioSoftXml(resting)},
        {"cardiosoft_full_disclosure_3lead_4s.xml", CardioSoftXml(disclosure)},
        {"cardiosoft_strip_and_full_disclosure.xml", CardioSoftXml(both)},
        {"cardiosoft_resting_bad_items.xml", items},
        {"cardiosoft_rate_beyond_samples.xml",
         Replaced(CardioSoftXml(fast), "\">4</SampleRate>", "\">2000000000</SampleRate>")},
        {"cardiosoft_empty_sample_count.xml",
         Replaced(CardioSoftXml(uncounted), ">1000</SampleCountTotal>", "></SampleCountTotal>")},
        {"cardiosoft_bad_resolution_zero.xml", ReplacedAll(CardioSoftXml(small), "<Resolution units=\"uVperLsb\">5<",
                                                "<Resolution units=\"uVperLsb\">0<")},
    };
}

} // namespace ZEVO::Corthane::Fixtures
