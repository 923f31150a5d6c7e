/*
 * Makes three small recordings through the writer and returns each as a file name with its text.
 * The stored data files are compared with these texts byte by byte, and reader tests expect these
 * very values, so a changed number here needs both brought in line.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFixtures.h"

#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFileWriter.h"

namespace ZEVO::Xorlan::Testing {

namespace {

std::vector<short> Ramp(int count, int start, int step)
{
    std::vector<short> samples;
    // The rise wraps at 97: Ramp(20, -40, 7) reaches 51 at i = 13, then 98 % 97 = 1 gives -39.
    for (int i = 0; i < count; ++i)
        samples.push_back(static_cast<short>(start + (i * step) % 97));
    return samples;
}

} // namespace

std::vector<std::pair<std::string, std::string>> XorlanFixtures()
{
    std::vector<std::pair<std::string, std::string>> fixtures;

    XorlanFile text;
    text.channels = {{"I", Ramp(20, -40, 7)}, {"II", Ramp(20, 10, 5)}};
    fixtures.emplace_back("text_two_leads.xml", ToXml(text));

    // Twelve leads in Base64 at 250 Hz; II = I + III as a real recording has it.
    XorlanFile base64;
    const std::vector<short> i = Ramp(40, -30, 11);
    const std::vector<short> iii = Ramp(40, 20, 13);
    std::vector<short> ii;
    for (std::size_t n = 0; n < i.size(); ++n)
        ii.push_back(static_cast<short>(i[n] + iii[n]));
    const char* names[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    for (int lead = 0; lead < 12; ++lead) {
        // From aVR on, each lead starts at its own hundred, so leads in the wrong order show: V6
        // is lead 11 and begins at 1100.
        std::vector<short> samples = lead == 0 ? i : lead == 1 ? ii : lead == 2 ? iii : Ramp(40, lead * 100, lead);
        base64.channels.push_back({names[lead], samples, true, 0, 400, 250});
    }
    fixtures.emplace_back("base64_twelve_leads.xml", ToXml(base64));

    // Leads that start late: 100 ms in, then samples not recorded at the start and inside.
    XorlanFile missing;
    missing.channels = {{"I", {-32768, -32768, -32768, 5, 6, -32768, -32768, 7, 8}, false, 100},
                        {"V1", {-32768, -32768, 40, -32768, 42, 43}, true, 100}};
    fixtures.emplace_back("missing_samples.xml", ToXml(missing));
    return fixtures;
}

} // namespace ZEVO::Xorlan::Testing
