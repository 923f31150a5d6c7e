/*
 * Builds XML text of the format from a list of channels. WriteXml does the work: it sends a fixed
 * header and then one CHANNEL element per channel to a stream, and ToXml collects the same output
 * in a string. Base64Samples encodes the samples of channels marked for Base64; the others are
 * written as decimal numbers. Nothing is kept between calls, so equal input gives equal text,
 * which the comparison with the stored fixtures relies on.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFileWriter.h"

#include <cstdint>
#include <sstream>

namespace ZEVO::Xorlan::Testing {

std::string Base64Samples(const std::vector<short>& samples)
{
    std::string bytes;
    for (short sample : samples) {
        // Unsigned, so that the shift below brings in zeros: -2 becomes 0xFFFE and goes out as FE,
        // then FF.
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes += static_cast<char>(bits & 0xFF);
        bytes += static_cast<char>(bits >> 8);
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Three bytes make four characters, and '=' fills up a short last group: the samples 1 and -2
    // are the bytes 01 00 FE FF and give AQD+/w==.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
        // Nineteen groups fill a line, which is 57 bytes. When the last group is a line's
        // nineteenth, the text ends with a line break.
        if ((i / 3) % 19 == 18)
            text += '\n'; // the writer's lines of 76 characters
    }
    return text;
}

std::string ToXml(const XorlanFile& file)
{
    std::ostringstream out;
    WriteXml(file, out);
    return out.str();
}

void WriteXml(const XorlanFile& file, std::ostream& out)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLAXEN_ECG version=\"2.1\">\n";
    xml += "  <FILE_NAME value=\"" + file.fileName + "\"/>\n";
    xml += "  <PATIENT ID=\"SUBJ-3\" ROOT=\"2.16.840.1.113883.3.1\" INITIALS=\"JS\" GENDER=\"male\" DOB=\"19650412\"/>\n";
    xml += "  <INVESTIGATOR ID=\"INV-11\" ROOT=\"2.16.840.1.113883.3.2\"/>\n";
    xml += "  <CLINICAL_TRIAL ID=\"TRIAL-7\" ROOT=\"2.16.840.1.113883.3.3\"/>\n";
    xml += "  <SITE ID=\"SITE-2\" ROOT=\"2.16.840.1.113883.3.4\"/>\n";
    xml += "  <VISIT CODE=\"WEEK4\" CODESYSTEM=\"2.16.840.1.113883.3.5\"/>\n";
    xml += "  <SPONSOR ID=\"SPONSOR-1\" ROOT=\"2.16.840.1.113883.3.6\"/>\n";
    xml += "  <DATE VALUE=\"20070315\"/>\n  <TIME VALUE=\"143000\"/>\n";
    xml += "  <SPEED_FROM_NEXALP value=\"25\"/>\n  <GAIN_FROM_NEXALP value=\"10\"/>\n";
    xml += "  <DPI_FROM_NEXALP value=\"200\"/>\n  <GRIDLENGTH_FROM_NEXALP value=\"5.5\" range=\"3\"/>\n";
    xml += "  <GRIDMODE_FROM_NEXALP value=\"1\"/>\n  <INPUT_FILE_NAME value=\"C:\\scans\\0042.tif\"/>\n";
    xml += "  <PLAXEN_USER value=\"reader2\"/>\n";
    xml += "  <DIGITIZATION_DATE_TIME start=\"2007-03-16 09:00\" end=\"2007-03-16 09:12\"/>\n";
    xml += "  <LIMB_DERIVATION_MODE value=\"2\"/>\n";
    xml += "  <IMAGE_ADJUST contrast=\"1.25\" brightness=\"-0.5\" angle=\"0.75\" FlipH=\"1\" FlipV=\"0\" NewWidth=\"2400\" "
           "NewHeight=\"1800\"/>\n";
    xml += "  <SYNCHRONIZATION_AREA start_time=\"120\" stop_time=\"9880\"/>\n";
    xml += "  <LEAD2>\n    <XPOS>10 11 12 13</XPOS>\n    <YPOS>400 398 395 401</YPOS>\n  </LEAD2>\n";
    for (const XorlanChannel& channel : file.channels) {
        std::string data;
        if (channel.base64) {
            data = Base64Samples(channel.samples);
        } else {
            for (std::size_t i = 0; i < channel.samples.size(); ++i)
                data += (i == 0 ? "" : i % 16 == 0 ? "\n" : " ") + std::to_string(channel.samples[i]);
        }
        // sampleFreq must not be 0. Multiplying first keeps the milliseconds: 20 samples at 500 Hz
        // give 20000 / 500 = 40, where 20 / 500 would already be 0.
        const int duration = static_cast<int>(channel.samples.size() * 1000 / channel.sampleFreq);
        xml += "  <CHANNEL NAME=\"" + channel.name + "\" OFFSET=\"" + std::to_string(channel.offset) +
               "\" DURATION=\"" + std::to_string(duration) + "\" UNITS_PER_MV=\"" +
               std::to_string(channel.unitsPerMv) + "\" SAMPLE_FREQ=\"" + std::to_string(channel.sampleFreq) +
               "\" ENCODING=\"" + (channel.base64 ? "BASE64" : "TEXT") + "\" DATA=\"";
        // On the first round xml still holds the header, later just the element's opening, so no
        // more than one channel's text is held here. Without channels the header goes out with the
        // closing tag below.
        out << xml << data << "\"/>\n";
        xml.clear();
    }
    out << xml << "</PLAXEN_ECG>\n";
}

} // namespace ZEVO::Xorlan::Testing
