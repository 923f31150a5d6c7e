/*
 * Builds the text of a MUSE export whose samples can be recomputed at any time: Sample depends on
 * lead name and index alone, so a test compares what the reader decoded with the same call.
 * MuseXml joins fixed header elements with waveforms, which LeadData fills through Sample and
 * Base64Samples. Replaced and WithoutElements then alter that text. Replaced takes the first
 * match, and the median waveform stands before the rhythm one, so an element both carry is changed
 * in the median unless its text differs.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEVO::Prevane::Tests {

// The lead name is hashed into a seed that sets phase and offset, so leads differ while each stays
// reproducible. V3 gives 86 * 31 + 51 = 2717, hence phase 1 / 15 and offset 11. The sum lies
// between -380 and 420, well inside 16 bits. The 1.2 Hz sine makes 72 cycles a minute, the
// VentricularRate that MuseXml writes.
std::int16_t Sample(const std::string& lead, int k)
{
    int seed = 0;
    for (const char c : lead)
        seed = seed * 31 + c;
    const double t = k / 500.0;
    const double phase = (seed % 97) / 15.0;
    return static_cast<std::int16_t>(std::lround(300.0 * std::sin(2 * M_PI * 1.2 * t + phase) +
                                                 80.0 * std::sin(2 * M_PI * 7.3 * t + 2 * phase) + (seed % 41)));
}

std::string Base64Samples(const std::vector<std::int16_t>& samples)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (const std::int16_t sample : samples) {
        // Low byte first. The cast to an unsigned type keeps the shift below from drawing in sign
        // bits: -2 is 0xFFFE and gives the bytes FE FF.
        bytes += static_cast<char>(static_cast<std::uint16_t>(sample) & 0xFF);
        bytes += static_cast<char>(static_cast<std::uint16_t>(sample) >> 8);
    }
    std::string text;
    // Three bytes become four characters; missing bytes count as 0 and their characters are
    // written as '='. One sample of value 1 is the bytes 01 00 and gives AQA=.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const std::uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        text += alphabet[(triple >> 18) & 63];
        text += alphabet[(triple >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(triple >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[triple & 63] : '=';
    }
    return text;
}

namespace {

// Counts and data agree here: 5000 samples are 10000 bytes. Tests of broken files forge one of
// them afterwards.
std::string LeadData(const std::string& lead, int count, bool splitLines, int offsetMs)
{
    std::vector<std::int16_t> samples;
    for (int k = 0; k < count; ++k)
        samples.push_back(Sample(lead, k));
    std::string data = Base64Samples(samples);
    if (splitLines) {
        std::string split;
        // The last piece may be shorter than 76 characters and is ended by CR LF too. 5000 samples
        // give 13336 characters, thus 175 full lines and one of 36.
        for (std::size_t i = 0; i < data.size(); i += 76)
            split += data.substr(i, 76) + "\r\n";
        data = split;
    }
    return "<LeadData>\r\n"
           "<LeadByteCountTotal>" + std::to_string(2 * count) + "</LeadByteCountTotal>\r\n"
           "<LeadTimeOffset>" + std::to_string(offsetMs) + "</LeadTimeOffset>\r\n"
           "<LeadSampleCountTotal>" + std::to_string(count) + "</LeadSampleCountTotal>\r\n"
           "<LeadAmplitudeUnitsPerBit>4.88</LeadAmplitudeUnitsPerBit>\r\n"
           "<LeadAmplitudeUnits>MICROVOLTS</LeadAmplitudeUnits>\r\n"
           "<LeadHighLimit>32767</LeadHighLimit>\r\n"
           "<LeadLowLimit>-32768</LeadLowLimit>\r\n"
           "<LeadID>" + lead + "</LeadID>\r\n"
           "<LeadSampleSize>2</LeadSampleSize>\r\n"
           "<LeadOff>FALSE</LeadOff>\r\n"
           "<WaveFormData>" + data + "</WaveFormData>\r\n"
           "</LeadData>\r\n";
}

std::string Waveform(const char* type, const std::vector<std::string>& leads, int count, bool splitLines)
{
    // SampleBase 500 is the rate Sample computes with; the two have to change together.
    std::string text = "<Waveform>\r\n<WaveformType>" + std::string(type) +
                       "</WaveformType>\r\n<WaveformStartTime>0</WaveformStartTime>\r\n<NumberofLeads>" +
                       std::to_string(leads.size()) +
                       "</NumberofLeads>\r\n<SampleType>CONTINUOUS_SAMPLES</SampleType>\r\n"
                       "<SampleBase>500</SampleBase>\r\n<SampleExponent>0</SampleExponent>\r\n"
                       "<HighPassFilter>16</HighPassFilter>\r\n<LowPassFilter>150</LowPassFilter>\r\n"
                       "<ACFilter>60</ACFilter>\r\n";
    for (const auto& lead : leads)
        text += LeadData(lead, count, splitLines, 0);
    return text + "</Waveform>\r\n";
}

} // namespace

std::string MuseXml(const MuseOptions& options)
{
    // The accented letters are single ISO-8859-1 bytes, matching the declared encoding. The
    // literal after \xE4 is split because a hex escape takes in every hex digit that follows, and
    // f is one.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
        "<!DOCTYPE RestingECG SYSTEM \"restecg.dtd\">\r\n"
        "<RestingECG>\r\n"
        "<MuseInfo><MuseVersion>8.0.2.10132</MuseVersion></MuseInfo>\r\n"
        "<PatientDemographics>\r\n"
        "<PatientID>MRN-4711</PatientID>\r\n"
        "<PatientAge>45</PatientAge>\r\n"
        "<AgeUnits>YEARS</AgeUnits>\r\n"
        "<DateofBirth>03-15-1964</DateofBirth>\r\n"
        "<Gender>FEMALE</Gender>\r\n"
        "<PatientLastName>M\xFCller-Gr\xE4" "f</PatientLastName>\r\n"
        "<PatientFirstName>Zo\xEB</PatientFirstName>\r\n"
        "</PatientDemographics>\r\n"
        "<TestDemographics>\r\n"
        "<DataType>RESTING</DataType>\r\n"
        "<Site>1</Site>\r\n"
        "<Location>Cardiologie Gen\xE8ve</Location>\r\n"
        "<AcquisitionDevice>MAC55</AcquisitionDevice>\r\n"
        "<AcquisitionSoftwareVersion>009C</AcquisitionSoftwareVersion>\r\n"
        "<AcquisitionTime>10:30:00</AcquisitionTime>\r\n"
        "<AcquisitionDate>10-16-2009</AcquisitionDate>\r\n"
        "</TestDemographics>\r\n"
        "<RestingECGMeasurements>\r\n"
        "<VentricularRate>72</VentricularRate>\r\n"
        "<PRInterval>160</PRInterval>\r\n"
        "<QRSDuration>92</QRSDuration>\r\n"
        "<QTInterval>384</QTInterval>\r\n"
        "<QTCorrected>420</QTCorrected>\r\n"
        "<QTcFrederica>408</QTcFrederica>\r\n"
        "<PAxis>58</PAxis>\r\n<RAxis>41</RAxis>\r\n<TAxis>37</TAxis>\r\n"
        "<QRSCount>12</QRSCount>\r\n"
        "<QOnset>220</QOnset>\r\n<QOffset>266</QOffset>\r\n<POnset>140</POnset>\r\n<POffset>200</POffset>\r\n"
        "<TOffset>412</TOffset>\r\n"
        "</RestingECGMeasurements>\r\n"
        "<Diagnosis>\r\n<Modality>RESTING</Modality>\r\n"
        "<DiagnosisStatement><StmtFlag>ENDSLINE</StmtFlag><StmtText>Sinus rhythm, r\xE9gulier</StmtText>"
        "</DiagnosisStatement>\r\n"
        "<DiagnosisStatement><StmtText>Normal ECG</StmtText></DiagnosisStatement>\r\n"
        "</Diagnosis>\r\n"
        "<ExtraQuestions>\r\n<ExtraQuestion><Question>Chest pain</Question><Answer>No</Answer></ExtraQuestion>\r\n"
        "</ExtraQuestions>\r\n"
        "<IntervalMeasurements>\r\n<MeasuredInterval>\r\n"
        "<IntervalMeasurementBeatNumber>3</IntervalMeasurementBeatNumber>\r\n"
        "<IntervalMeasurementBeatOffset>250</IntervalMeasurementBeatOffset>\r\n"
        "<IntervalMeasurementLeadID>II</IntervalMeasurementLeadID>\r\n"
        "<IntervalMeasurementPOnset>12</IntervalMeasurementPOnset>\r\n"
        "<IntervalMeasurementQOnset>80</IntervalMeasurementQOnset>\r\n"
        "<IntervalMeasurementQOffset>126</IntervalMeasurementQOffset>\r\n"
        "<IntervalMeasurementTOffset>300</IntervalMeasurementTOffset>\r\n"
        "<IntervalMeasurementRRInterval>832</IntervalMeasurementRRInterval>\r\n"
        "</MeasuredInterval>\r\n</IntervalMeasurements>\r\n";
    // The default counts differ, 600 for the median and 5000 for the rhythm, which lets a test aim
    // at a rhythm lead by its count.
    if (options.median)
        text += Waveform("Median", options.medianLeads, options.medianSamples, options.splitLines);
    text += Waveform("Rhythm", options.rhythmLeads, options.rhythmSamples, options.splitLines);
    return text + "</RestingECG>\r\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    // EXPECT_NE does not stop the test, so a text without a match is returned unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string WithoutElements(std::string text, const std::string& name)
{
    const std::string start = "<" + name + ">";
    const std::string end = "</" + name + ">";
    std::size_t removed = 0;
    // The search goes on at the same position, since erase moves the following text there. An
    // element without its end tag stops the loop and stays in the text.
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at)) {
        std::size_t after = text.find(end, at);
        if (after == std::string::npos)
            break;
        after += end.size();
        while (after < text.size() && (text[after] == '\r' || text[after] == '\n'))
            ++after;
        text.erase(at, after - at);
        ++removed;
    }
    EXPECT_GT(removed, 0u) << name;
    return text;
}

} // namespace ZEVO::Prevane::Tests
