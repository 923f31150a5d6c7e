// Writes a synthetic HL7 annotated-ECG file: ecgsynth [--leads 1|12] [--seconds S] [--rate HZ]
// [--heart-rate BPM] [--no-annotations] [--no-median] OUTPUT
// Every option is checked before OUTPUT is touched, and OUTPUT is replaced in one step: a refused
// option, a failed write or a signal that ends the write leaves the file that was there as it was.
// --help (or -h) anywhere on the line prints the usage and the options and nothing else.
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "core/CInterruptibleAtomicFile.h"
#include "tools/common/CommandLineNumbers.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using ZEVO::Tools::SynthOptions;

const char* Usage = "usage: ecgsynth [--leads 1|12] [--seconds S] [--rate HZ] [--heart-rate BPM] "
                    "[--no-annotations] [--no-median] OUTPUT";

// A command line the program refuses; what() is the whole message.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The usage, then each option with its meaning and its default.
std::string Help()
{
    using namespace ZEVO::Tools;
    const SynthOptions defaults;
    std::ostringstream text;
    text << Usage << "\n"
         << "Writes a synthetic HL7 annotated-ECG recording (a sinus rhythm with P, QRS and T waves) to OUTPUT,\n"
         << "replacing the file in one step: a refused option, a failed write or a stop leaves it as it was.\n"
         << "  --leads 1|12      lead II alone, or the 12 standard leads I to V6 (default " << defaults.leadCount
         << ")\n"
         << "  --seconds S       length of the rhythm, " << LengthRange.Words() << " seconds (default "
         << defaults.seconds << ")\n"
         << "  --rate HZ         sample rate, a whole number of " << SampleRateRange.Words() << " Hz (default "
         << defaults.sampleRate << ")\n"
         << "  --heart-rate BPM  mean heart rate, " << HeartRateRange.Words() << " beats per minute (default "
         << defaults.heartRate << ")\n"
         << "  --no-annotations  leave out the measurements, the interpretation and each beat's waves\n"
         << "                    (default: written)\n"
         << "  --no-median       leave out the representative beat (default: written)\n"
         << "  -h, --help        print this help and nothing else\n"
         << "Numbers are written without blanks or a plus sign. Exit code: 0 written, 1 the write failed,\n"
         << "2 a command line refused.\n";
    return text.str();
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

void ReadLeads(const std::string& text, SynthOptions& options)
{
    if (!ZEVO::Tools::ReadCommandLineNumber(text, options.leadCount) || !ZEVO::Tools::IsLeadCount(options.leadCount))
        throw Refused("--leads takes 1 or 12, not " + Quoted(text));
}

void ReadSeconds(const std::string& text, SynthOptions& options)
{
    using ZEVO::Tools::LengthRange;
    if (!ZEVO::Tools::ReadCommandLineNumber(text, options.seconds) || !LengthRange.Holds(options.seconds))
        throw Refused("--seconds takes a length " + LengthRange.Words() + " seconds, not " + Quoted(text));
}

void ReadRate(const std::string& text, SynthOptions& options)
{
    using ZEVO::Tools::SampleRateRange;
    if (!ZEVO::Tools::ReadCommandLineNumber(text, options.sampleRate) || !SampleRateRange.Holds(options.sampleRate))
        throw Refused("--rate takes a whole number of " + SampleRateRange.Words() + " Hz, not " + Quoted(text));
}

void ReadHeartRate(const std::string& text, SynthOptions& options)
{
    using ZEVO::Tools::HeartRateRange;
    if (!ZEVO::Tools::ReadCommandLineNumber(text, options.heartRate) || !HeartRateRange.Holds(options.heartRate))
        throw Refused("--heart-rate takes beats per minute " + HeartRateRange.Words() + ", not " + Quoted(text));
}

// Whether the line asks for the usage, wherever it does.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

// The options and the output of the command line; throws Refused.
std::string ReadCommandLine(int argc, char** argv, SynthOptions& options)
{
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw Refused(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--leads") {
            ReadLeads(value(), options);
        } else if (arg == "--seconds") {
            ReadSeconds(value(), options);
        } else if (arg == "--rate") {
            ReadRate(value(), options);
        } else if (arg == "--heart-rate") {
            ReadHeartRate(value(), options);
        } else if (arg == "--no-annotations") {
            options.annotations = false;
        } else if (arg == "--no-median") {
            options.median = false;
        } else if (!arg.empty() && arg[0] == '-') {
            throw Refused("unknown option " + Quoted(arg) + "\n" + Usage);
        } else if (!output.empty()) {
            throw Refused("one OUTPUT only, not " + Quoted(output) + " and " + Quoted(arg));
        } else {
            output = arg;
        }
    }
    if (output.empty())
        throw Refused(std::string("no OUTPUT\n") + Usage);
    if (ZEVO::Tools::RhythmSamples(options) < 1) {
        std::ostringstream text;
        text << "--seconds " << options.seconds << " at --rate " << options.sampleRate << " gives no sample";
        throw Refused(text.str());
    }
    return output;
}

// The reason of the last failed system call, where there is one.
std::string Reason(int error)
{
    return error ? std::string(": ") + std::strerror(error) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (AsksForHelp(argc, argv)) {
        std::cout << Help();
        return 0;
    }
    SynthOptions options;
    std::string output;
    try {
        output = ReadCommandLine(argc, argv, options);
    } catch (const std::exception& e) {
        std::cerr << "ecgsynth: " << e.what() << "\n";
        return 2;
    }
    try {
        // A recording the user makes: readable as the user's other new files are. A day-long one
        // takes minutes: stopped on the way (Ctrl+C, a closed terminal, the file size limit), it
        // leaves the old file and no part of the new one.
        ZEVO::Core::CInterruptibleAtomicFile file(output, ZEVO::Core::FileAccess::Shared);
        {
            errno = 0;
            std::ofstream out(file.GetTemporaryPath(), std::ios::binary | std::ios::trunc);
            if (out)
                ZEVO::Tools::WriteSyntheticAecg(options, out);
            if (out)
                out.close();
            if (!out) {
                std::cerr << "ecgsynth: writing '" << output << "' failed" << Reason(errno) << "\n";
                return 1;
            }
        }
        file.Commit();
    } catch (const std::system_error& e) {
        std::cerr << "ecgsynth: cannot write '" << output << "': " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "ecgsynth: writing '" << output << "' failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
