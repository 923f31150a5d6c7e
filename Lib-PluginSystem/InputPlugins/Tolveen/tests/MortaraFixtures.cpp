/*
 * Produces synthetic Mortara XML for the tests, resting or Holter, from a set of options.
 * WriteMortaraXml streams the document, computing each sample as Base64Writer encodes it, so a
 * long recording needs no sample array. MortaraXml collects the same output in a string, and
 * StoredFixtures edits such strings into variants with odd or broken values. Those edits search
 * for exact attribute text, so a change of attribute order or spacing in the writer must be
 * carried over to them.
 */
#include "Lib-PluginSystem/InputPlugins/Tolveen/tests/MortaraFixtures.h"

#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"

#include <sstream>
#include <stdexcept>

namespace ZEVO::Tolveen::Fixtures {

namespace {

using ReaderTests::Replaced;
using ReaderTests::ReplacedAll;

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of little-endian 16-bit samples, written as it is produced.
class Base64Writer
{
public:
    Base64Writer(std::ostream& out, int lineLength) : m_out(out), m_lineLength(lineLength) { m_buffer.reserve(1 << 16); }
    // Writes what is buffered, but a last group of one or two bytes is lost unless Finish was
    // called before.
    ~Base64Writer() { Flush(); }

    void Sample(std::int16_t value)
    {
        // The unsigned type gives the two's complement bits: -2 is 0xFFFE, sent as FE then FF, and
        // alone it encodes to /v8=.
        const auto word = static_cast<std::uint16_t>(value);
        Byte(static_cast<unsigned char>(word & 0xFF));
        Byte(static_cast<unsigned char>(word >> 8));
    }

    void Finish()
    {
        // One byte left over gives two characters and two equals signs, two bytes give three
        // characters and one. For example, 1000 samples are 2000 bytes, which is 666 full groups
        // and two bytes over.
        if (m_count == 1) {
            Put(Alphabet[m_group >> 2]);
            Put(Alphabet[(m_group & 0x03) << 4]);
            Put('=');
            Put('=');
        } else if (m_count == 2) {
            Put(Alphabet[m_group >> 10]);
            Put(Alphabet[(m_group >> 4) & 0x3F]);
            Put(Alphabet[(m_group & 0x0F) << 2]);
            Put('=');
        }
        m_count = 0;
        Flush();
    }

private:
    void Byte(unsigned char byte)
    {
        // Bytes gather with the earliest on top, so three of them fill 24 bits that are read off
        // as four six-bit indexes.
        m_group = (m_group << 8) | byte;
        if (++m_count < 3)
            return;
        Put(Alphabet[(m_group >> 18) & 0x3F]);
        Put(Alphabet[(m_group >> 12) & 0x3F]);
        Put(Alphabet[(m_group >> 6) & 0x3F]);
        Put(Alphabet[m_group & 0x3F]);
        m_group = 0;
        m_count = 0;
    }

    void Put(char c)
    {
        if (m_lineLength > 0 && m_column == m_lineLength) {
            // Written as character references, because an XML parser turns a literal line break
            // inside an attribute value into a space.
            m_buffer += "&#13;&#10;";
            m_column = 0;
        }
        m_buffer += c;
        ++m_column;
        // One call adds at most 11 characters, so flushing 16 short of the reserved size means the
        // buffer never has to grow.
        if (m_buffer.size() >= (1 << 16) - 16)
            Flush();
    }

    void Flush()
    {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

    std::ostream& m_out;
    int m_lineLength;
    int m_column = 0;
    std::uint32_t m_group = 0;
    int m_count = 0;
    std::string m_buffer;
};

std::vector<std::string> Leads(const MortaraOptions& options)
{
    if (!options.leads.empty())
        return options.leads;
    if (options.holter)
        return {"1", "2", "3"};
    return {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
}

void WriteSamples(std::ostream& out, int lead, std::int64_t first, std::int64_t count, int rate, int lineLength)
{
    Base64Writer writer(out, lineLength);
    for (std::int64_t i = 0; i < count; ++i)
        writer.Sample(Sample(lead, first + i, rate));
    writer.Finish();
}

} // namespace

std::int16_t Sample(int lead, std::int64_t index, int sampleRate)
{
    return ReaderTests::BeatSample(lead, index, sampleRate);
}

void WriteMortaraXml(const MortaraOptions& o, std::ostream& out)
{
    const std::vector<std::string> leads = Leads(o);
    const std::string channelAttributes = " BITS=\"16\" FORMAT=\"SIGNED\" UNITS_PER_MV=\"" +
                                          std::to_string(o.unitsPerMv) + "\" DURATION=\"" +
                                          std::to_string(o.samplesPerLead) + "\" SAMPLE_FREQ=\"" +
                                          std::to_string(o.sampleRate) + "\" ENCODING=\"BASE64\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (o.holter) {
        out << "<HOLTER_ECG ACQUISITION_TIME=\"" << o.acquisitionTime << "\" SCAN_TYPE=\"FULL\">\n"
            << "  <SOURCE TYPE=\"HOLTER\" MODEL=\"H3+\" RECORDER_SERIAL=\"H3-77120\"/>\n"
            << "  <PATIENT ID=\"HOL-2291\" LAST_NAME=\"Roe\" FIRST_NAME=\"Rick\" DOB=\"19600101\" DOB_EX=\"19600102\""
               " SEX=\"MALE\" AGE=\"66\" AGE_UNITS=\"Years\"/>\n"
            << "  <BEAT_LIST COUNT=\"3\">\n"
            << "    <BEAT TIME=\"330\" TYPE=\"N\"/>\n    <BEAT TIME=\"1330\" TYPE=\"N\"/>\n"
            << "    <BEAT TIME=\"2330\" TYPE=\"V\"/>\n"
            << "  </BEAT_LIST>\n";
    } else {
        // The rate agrees with the interval: 60000 / 800 ms = 75. The escaped bytes in the name
        // are UTF-8, as the XML declaration promises.
        out << "<ECG ACQUISITION_TIME=\"" << o.acquisitionTime
            << "\" AGE=\"54\" AGE_UNITS=\"Years\" ROOM=\"12B\" DIAGNOSIS=\"Sinus rhythm. Normal ECG\""
               " AVERAGE_RR=\"800\" VENT_RATE=\"75\">\n"
            << "  <SOURCE TYPE=\"RESTING\" MODEL=\"ELI 250c\" SOFTWARE=\"2.3.0\"/>\n"
            << "  <SITE ID=\"17\" NAME=\"Cardiology\"/>\n"
            << "  <SUBJECT ID=\"PAT-0815\" LAST_NAME=\"M\xc3\xbcller\" FIRST_NAME=\"Jane\" DOB=\"19530402\""
               " GENDER=\"FEMALE\"/>\n"
            << "  <AUTOMATIC_INTERPRETATION>\n"
            << "    <STATEMENT STATEMENT_NUMBER=\"3\" TEXT=\"Sinus rhythm\"/>\n"
            << "    <STATEMENT STATEMENT_NUMBER=\"7\" TEXT=\"Normal ECG\"/>\n"
            << "  </AUTOMATIC_INTERPRETATION>\n"
            << "  <GLOBAL_MEASUREMENTS>\n    <AUTOMATIC_INTERPRETATION>\n"
            << "      <STATEMENT STATEMENT_NUMBER=\"x\" TEXT=\"Unconfirmed report\"/>\n"
            << "    </AUTOMATIC_INTERPRETATION>\n  </GLOBAL_MEASUREMENTS>\n";
        if (o.typicalCycle) {
            // The intervals follow from the fiducial points: P_DURATION is -105 + 215 = 110,
            // PR_DURATION -45 + 215 = 170, QRS_DURATION 51 + 45 = 96 and QT 419 + 45 = 464. With
            // an RR of 0.8 s, QTCB is 464 / sqrt(0.8) = 519, and QTCF with the cube root is 500.
            // Move a point and its intervals must move too.
            out << "  <TYPICAL_CYCLE DURATION=\"600\" SAMPLE_FREQ=\"" << o.sampleRate << "\" BITS=\"16\" FORMAT=\"SIGNED\""
                << " UNITS_PER_MV=\"" << o.unitsPerMv << "\" ENCODING=\"BASE64\" R_PEAK=\"321\" P_ONSET=\"-215\""
                << " P_OFFSET=\"-105\" Q_ONSET=\"-45\" Q_OFFSET=\"51\" T_OFFSET=\"419\" P_DURATION=\"110\""
                << " PR_DURATION=\"170\" QRS_DURATION=\"96\" QT=\"464\" QTC=\"519\" QTCB=\"519\" QTCF=\"500\""
                << " P_AXIS=\"54\" QRS_AXIS=\"-12\" T_AXIS=\"38\">\n";
            for (std::size_t k = 0; k < leads.size(); ++k) {
                out << "    <TYPICAL_CYCLE_CHANNEL NAME=\"" << leads[k] << "\" DATA=\"";
                // Six tenths of a second matches the DURATION of 600, for example 300 samples at
                // 500 Hz. Starting at index 0, the beat repeats the start of the same lead's
                // CHANNEL data.
                WriteSamples(out, static_cast<int>(k), 0, o.sampleRate * 6 / 10, o.sampleRate, o.base64Line);
                out << "\"/>\n";
            }
            out << "  </TYPICAL_CYCLE>\n";
        }
    }
    for (std::size_t k = 0; k < leads.size(); ++k) {
        out << "  <CHANNEL OFFSET=\"0\"" << channelAttributes << " NAME=\"" << leads[k] << "\" DATA=\"";
        WriteSamples(out, static_cast<int>(k), 0, o.samplesPerLead, o.sampleRate, o.base64Line);
        out << "\"/>\n";
    }
    out << (o.holter ? "</HOLTER_ECG>\n" : "</ECG>\n");
}

std::string MortaraXml(const MortaraOptions& options)
{
    std::ostringstream out;
    WriteMortaraXml(options, out);
    return out.str();
}

std::vector<std::pair<std::string, std::string>> StoredFixtures()
{
    MortaraOptions resting;
    MortaraOptions holter;
    holter.holter = true;
    holter.sampleRate = 200;
    holter.samplesPerLead = 2000;
    // Ten seconds before midnight, and 2000 samples at 200 Hz last ten seconds, so the recording
    // ends just as the day changes.
    holter.acquisitionTime = "20261213235950";
    MortaraOptions small;
    small.leads = {"I", "II", "V4R"};
    small.samplesPerLead = 1000;

    std::string offsets = MortaraXml(small);
    // Changed in every place, because channels that differ in BITS would be refused.
    offsets = ReplacedAll(offsets, "BITS=\"16\"", "BITS=\"12\"");
    offsets = Replaced(offsets, "<CHANNEL OFFSET=\"0\"", "<CHANNEL OFFSET=\"10\"");
    // The channel edited above no longer has an OFFSET of 0, so the same search text now finds the
    // next one.
    offsets = Replaced(offsets, "<CHANNEL OFFSET=\"0\"", "<CHANNEL OFFSET=\"3\"");
    offsets = Replaced(offsets, " P_AXIS=\"54\"", "");

    // Each broken item costs only itself: a lead without a usable OFFSET, a lead whose DATA is
    // not Base64, an R peak that is not a number, an AVERAGE_RR that is not a number.
    std::string items = MortaraXml(small);
    items = Replaced(items, "<CHANNEL OFFSET=\"0\" BITS=\"16\"", "<CHANNEL OFFSET=\"ten\" BITS=\"16\"");
    // ENCODING stands right before NAME only in CHANNEL, so the V4R entry of the typical cycle
    // keeps its data.
    items = Replaced(items, "ENCODING=\"BASE64\" NAME=\"V4R\" DATA=\"", "ENCODING=\"BASE64\" NAME=\"V4R\" DATA=\"@@");
    items = Replaced(items, "R_PEAK=\"321\"", "R_PEAK=\"early\"");
    items = Replaced(items, "AVERAGE_RR=\"800\"", "AVERAGE_RR=\"fast\"");

    MortaraOptions wrapped = small;
    wrapped.base64Line = 76;

    // In bad_units_zero.xml the zero is an integer and the same in all channels, so the verifier
    // raises no fault and the value reaches the reader's own check of the units.
    return {
        {"resting_12lead_500hz.xml", MortaraXml(resting)},
        {"holter_3lead_200hz.xml", MortaraXml(holter)},
        {"resting_offsets_bits12.xml", offsets},
        {"resting_wrapped_base64.xml", MortaraXml(wrapped)},
        {"resting_bad_items.xml", items},
        {"bad_units_zero.xml", ReplacedAll(MortaraXml(small), "UNITS_PER_MV=\"400\"", "UNITS_PER_MV=\"0\"")},
    };
}

} // namespace ZEVO::Tolveen::Fixtures
