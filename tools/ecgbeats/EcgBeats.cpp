/*
 * Runs the beat detector from the command line and prints the beats as text. RunEcgBeats reads the
 * arguments and obtains the signal in one of two ways: ReadTextSignal fills a one-lead ECG when a
 * text option was given, otherwise the document pool opens the file. Each ECG then goes through
 * PrintBeats, which writes beats or a reason to the output stream, while progress and errors go to
 * the error stream.
 */
#include "tools/ecgbeats/EcgBeats.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "signalprocessing/BeatDetection.h"
#include "tools/common/CommandLineNumbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace ZEVO::Tools {

namespace {

const char* Usage = "usage: ecgbeats FILE\n"
                    "       ecgbeats --rate HZ --units-per-mv UNITS --zero VALUE FILE.txt\n";

// The usage, then what the tool prints and each option with its meaning and its default.
const char* Help =
    "Prints the QRS positions the beat detector finds, one \"BEAT <sample index> all\" line per beat,\n"
    "after comment lines (\"#\") that say what was found or why no beats were.\n"
    "FILE is a recording any input plugin reads (each of its ECGs in turn); FILE.txt is a raw signal\n"
    "of one lead, one whole number a line (lines starting with \"#\" and empty lines skipped).\n"
    "  --rate HZ             the text signal's sample rate, 1 to 65535 Hz (no default: a text\n"
    "                        signal needs it)\n"
    "  --units-per-mv UNITS  the text signal's values per millivolt, 1 to 65535 (default 200)\n"
    "  --zero VALUE          the text signal's value of 0 mV, a whole number (default 0)\n"
    "  -h, --help            print this help and nothing else\n"
    "Numbers are written without blanks or a plus sign. Exit code: 0 beats found, 1 a file not read\n"
    "or no beats, 2 a command line refused.\n";

// A value of the text signal: a whole number within [low, high], blanks before it allowed.
bool ParseInt(const std::string& text, long low, long high, int& value)
{
    // strtol sets errno on overflow but does not clear it, so a value left from an earlier call
    // would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Without digits strtol leaves end at the start of the text, so "-" or a lone blank fails on
    // *end. Only the empty text needs its own test, as its first character is already the
    // terminator.
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Why the detector found no beats. It tries a second pass before it gives up and leaves the
// beats of that last pass, which tell what ended it: at most one beat (also with no lead to
// search), or beats whose mean RR over successive normal-shaped pairs is undefined or a heart
// rate outside 30 to 150 per minute.
std::string WhyNoBeats(const Median::BeatList& beats, int sampleRate)
{
    if (beats.size() <= 1)
        return "no beats found";
    // The RR is in milliseconds: 300 gives 60000 / 300 = 200.0 per minute in the message.
    const float rr = Median::ComputeRRGlobalMS(sampleRate, beats);
    std::ostringstream text;
    if (rr == Median::UndefinedRR) {
        text << "no beats: the heart rate is undefined, no two successive beats of the " << beats.size()
             << " found have a normal shape";
    } else {
        text << "no beats: the heart rate of " << std::fixed << std::setprecision(1) << 60000.0 / rr
             << " per minute is outside 30 to 150";
    }
    return text.str();
}

} // namespace

// The returned callback carries its own memory of the last call and the last tenth reached, so
// each ECG gets a new one. It holds err by reference, and the stream must outlive it.
Median::ShapeProgress ShapeProgressLines(std::ostream& err, const std::string& what, std::uint64_t longWork)
{
    return [&err, what, longWork, last = std::optional<Median::ShapeComparison>(), tenths = std::uint64_t{0}](
               const Median::ShapeComparison& done) mutable {
        // Short work stays silent, and the test for zero pairs guards the divisions below.
        if (done.allPairs < longWork || done.pairs == 0)
            return;
        // A lead of its own: the first, another lead, the second round, or another classification.
        const bool start = !last || done.lowPassed != last->lowPassed || done.again != last->again ||
                           done.lead != last->lead || done.compared < last->compared;
        // Whole tenths done: 250 of 1000 pairs give 2 and print 25%, 299 still give 2 and print
        // nothing, 300 give 3 and print again.
        const std::uint64_t reached = done.compared * 10 / done.pairs;
        // Stored before the early return, so a new start is judged against the previous call and
        // not against the last printed line.
        last = done;
        if (!start && reached <= tenths)
            return;
        tenths = reached;
        // The closing endl flushes, which lets the line show while the comparison is still
        // running.
        err << "ecgbeats: " << what << (done.lowPassed ? "second pass, on leads low-passed at 30 Hz: " : "")
            << (done.again ? "comparing again the shapes of the beats that came out even" : "comparing the shapes of the beats")
            << ", lead " << done.lead + 1 << " of " << done.leads << ": " << done.compared * 100 / done.pairs << "% ("
            << done.compared << " of " << done.pairs << " pairs)" << std::endl;
    };
}

// True only when beats were printed; every false return has first written a "#" line with the
// reason.
bool PrintBeats(const CECG& ecg, std::ostream& out, const Median::ShapeProgress& progress)
{
    Median::LeadList leads;
    std::vector<std::int32_t> offsets;
    for (const auto& channel : ecg) {
        // Refusing an empty slot keeps leads, offsets and the ECG's channels on the same indexes,
        // which the lookup of left-out leads by ecg[l] relies on.
        if (!channel) {
            out << "# an empty lead slot: no beats\n";
            return false;
        }
        // Pointers into the ECG's own samples, not copies: the channels must stay as they are
        // until the detector returns.
        leads.push_back(&channel->m_samples);
        offsets.push_back(channel->m_startOffset);
    }
    if (leads.empty()) {
        out << "# no leads\n";
        return false;
    }
    Median::BeatList beats;
    std::vector<bool> excluded;
    const int result =
        Median::DetectSynchronousBeats(beats, leads, offsets, excluded, static_cast<int>(ecg.GetSampleRate()), progress);
    if (result == Median::LeadsNotSynchronous) {
        out << "# the leads are not in synch: no beats\n";
        return false;
    }
    if (result == Median::BeatsNotFound) {
        out << "# " << WhyNoBeats(beats, static_cast<int>(ecg.GetSampleRate())) << "\n";
        return false;
    }
    // Any other result code also ends without BEAT lines, so a code added to the detector must be
    // listed here to count as success.
    if (result != Median::BeatsFound && result != Median::BeatsFoundSomeLeadsExcluded) {
        out << "# no beats found\n";
        return false;
    }
    out << "# " << beats.size() << " beats at " << ecg.GetSampleRate() << " Hz\n";
    for (std::size_t l = 0; l < excluded.size(); ++l) {
        if (excluded[l])
            out << "# lead " << ecg[l]->m_lead.m_label << " left out (flat)\n";
    }
    for (const auto& beat : beats)
        out << "BEAT " << beat.first << " all\n";
    return true;
}

// Appends one lead to ecg and throws on a file that does not open or a line that does not fit. The
// lead may then be partly filled, and the caller drops the ECG.
void ReadTextSignal(const std::string& path, int rate, int unitsPerMv, int zero, CECG& ecg)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("Cannot open " + path);
    CDataChannel<short>* lead = ecg.AddChannel(CLeadID(LeadSpecification::UNKNOWN, ""),
                                               static_cast<std::uint16_t>(unitsPerMv),
                                               static_cast<std::uint32_t>(rate), 0);
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        // Comment and empty lines count too, so the number in an error message is the line's place
        // in the file.
        ++number;
        // Removed before the empty test, so that a blank line ending in "\r\n" is skipped and not
        // refused as a number.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        int value = 0;
        if (!ParseInt(line, -2147483647L, 2147483647L, value))
            throw std::runtime_error(path + ":" + std::to_string(number) + ": not a whole number: " + line.substr(0, 40));
        // With a zero of 1024, the value 1224 is stored as 200, which is 1 mV at the default 200
        // units. The 16-bit limit applies to this difference, so larger values in the file are
        // fine if the zero brings them into range.
        const long sample = static_cast<long>(value) - zero;
        if (sample < -32768 || sample > 32767)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": value beyond 16 bits after the zero");
        lead->m_samples.push_back(static_cast<short>(sample));
    }
}

int RunEcgBeats(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Searched ahead of all parsing, so help is printed even when the rest of the command line
    // would be refused.
    if (std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
        arguments.end()) {
        out << Usage << Help;
        return 0;
    }
    const auto refuse = [&err](const std::string& why) {
        err << "ecgbeats: " << why << "\n" << Usage;
        return 2;
    };
    // A rate of 0 means not given, since --rate accepts nothing below 1.
    int rate = 0, unitsPerMv = 200, zero = 0;
    std::string file;
    bool text = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Empty when the value reads; else why not, naming the value where there is one.
        auto value = [&](long low, long high, int& target, const std::string& needs) -> std::string {
            if (i + 1 >= arguments.size())
                return a + " needs " + needs;
            int read = 0;
            if (!ReadCommandLineNumber(arguments[i + 1], read) || read < low || read > high)
                return a + " needs " + needs + ", not '" + arguments[i + 1] + "'";
            // The target changes only once the value has passed. Advancing i consumes the value,
            // so in "--zero -5" the -5 is not taken for an option. Setting text makes any of the
            // three options select the text reader.
            target = read;
            ++i;
            text = true;
            return {};
        };
        std::string refused;
        if (a == "--rate") {
            refused = value(1, 65535, rate, "a sample rate of 1 to 65535 Hz");
        } else if (a == "--units-per-mv") {
            refused = value(1, 65535, unitsPerMv, "1 to 65535");
        } else if (a == "--zero") {
            refused = value(-2147483647L, 2147483647L, zero, "a whole number");
        } else if (!a.empty() && a[0] == '-') {
            // A file whose name starts with a minus sign also lands here; it can be given as
            // "./-name".
            refused = "unknown option '" + a + "'";
        } else if (!file.empty()) {
            refused = "one FILE only, not '" + file + "' and '" + a + "'";
        } else {
            file = a;
        }
        if (!refused.empty())
            return refuse(refused);
    }
    if (file.empty())
        return refuse("no FILE");
    // "--zero 1024 FILE.txt" stops here. With no text option at all, the same file would go to the
    // input plugins instead.
    if (text && rate == 0)
        return refuse("--rate is missing: a signal given as text needs its sample rate");
    try {
        if (text) {
            CECG ecg;
            ReadTextSignal(file, rate, unitsPerMv, zero, ecg);
            return PrintBeats(ecg, out, ShapeProgressLines(err, "")) ? 0 : 1;
        }
        CECGDocument* document = PluginSystem::CDocumentPool::Instance()->GetLoadedDocument(file, false);
        if (!document) {
            err << "ecgbeats: no reader opens " << file << "\n";
            return 1;
        }
        bool ok = true;
        for (std::size_t n = 0; n < document->size(); ++n) {
            out << "# ECG " << n + 1 << "\n";
            // PrintBeats stands before ok, so a failed ECG does not keep the later ones from being
            // printed, yet still makes the exit code 1. An empty document slot counts as a failure
            // and leaves just its heading line.
            ok = (*document)[n] &&
                 PrintBeats(*(*document)[n], out, ShapeProgressLines(err, "ECG " + std::to_string(n + 1) + ": ")) &&
                 ok;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Errors thrown while reading or detecting end as exit code 1; lines already written for
        // earlier ECGs remain in the output.
        err << "ecgbeats: " << e.what() << "\n";
        return 1;
    }
}

} // namespace ZEVO::Tools
