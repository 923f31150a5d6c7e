// Opening Philips Sierra XML files of 10 s, 5 min and 1 h (12 leads at 500 Hz, XLI-compressed
// Base64) through the kernel and the document pool, against one bare libxml2 tree of the same file
// (goal for 1 h: within 2x, for repeat opens and for the first open of a fresh process against a
// bare tree made in a fresh process) and one bare Xerces SAX2 pass, with the peak memory of the
// open over its 16-bit samples and the file's size (goal for 1 h: within 1.5x) and the bytes an
// open reads over the file's size (goal for 1 h: at most two reads).
#include "xli/tests/XliTestEncoder.h"

#include "bench/PoolOpen.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int SampleRate = 500;
constexpr int Leads = 12;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first element of the name in text becomes one with these attributes and this content.
void ReplaceElement(std::string& text, const std::string& name, const std::string& attributes,
                    const std::string& content)
{
    const std::string end = "</" + name + ">";
    const std::size_t first = text.find("<" + name);
    const std::size_t last = text.find(end, first);
    if (first == std::string::npos || last == std::string::npos)
        throw std::runtime_error("the fixture has no element " + name);
    text.replace(first, last + end.size() - first, "<" + name + attributes + ">" + content + end);
}

// The reader's 1.04 fixture with an XLI stream of seconds of twelve ECG-like leads in place of its
// waveform.
const std::string& Recording(int seconds)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[seconds];
    if (!path.empty())
        return path;
    std::string text = ReadText(SIERRA_FIXTURE);
    auto leads = XliTest::EcgLikeLeads(static_cast<std::size_t>(seconds) * SampleRate, 11);
    leads.resize(Leads);
    ReplaceElement(text, "parsedwaveforms",
                   " durationperchannel=\"" + std::to_string(seconds * 1000) + "\" compression=\"XLI\"",
                   XliTest::Base64(XliTest::EncodeStream(leads), 76));
    ReplaceElement(text, "numberchannelsallocated", "", std::to_string(Leads));
    ReplaceElement(text, "mainwaveformformat", "", "I II III aVR aVL aVF V1 V2 V3 V4 V5 V6");
    path = (PoolOpen::ScratchFolder("bench_vandry_open") / ("sierra_12lead_" + std::to_string(seconds) + "s.xml")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

void OpenThroughPool(benchmark::State& state)
{
    const auto seconds = static_cast<int>(state.range(0));
    PoolOpen::OpenRecording(state, Recording(seconds), "Sierra", seconds, SampleRate, Leads);
}

BENCHMARK(OpenThroughPool)->Arg(10)->Arg(300)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
