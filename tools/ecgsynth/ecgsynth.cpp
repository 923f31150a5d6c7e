// Writes a synthetic HL7 annotated-ECG file: ecgsynth [--leads 1|12] [--seconds S] [--rate HZ]
// [--heart-rate BPM] [--no-annotations] [--no-median] OUTPUT
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: ecgsynth [--leads 1|12] [--seconds S] [--rate HZ] [--heart-rate BPM] "
                 "[--no-annotations] [--no-median] OUTPUT\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ZEVO::Tools::SynthOptions options;
    std::string output;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--leads")
                options.leadCount = std::stoi(next());
            else if (arg == "--seconds")
                options.seconds = std::stod(next());
            else if (arg == "--rate")
                options.sampleRate = std::stoi(next());
            else if (arg == "--heart-rate")
                options.heartRate = std::stod(next());
            else if (arg == "--no-annotations")
                options.annotations = false;
            else if (arg == "--no-median")
                options.median = false;
            else if (!arg.empty() && arg[0] == '-')
                return Usage();
            else
                output = arg;
        }
        if (output.empty())
            return Usage();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "ecgsynth: cannot write '" << output << "'\n";
            return 1;
        }
        ZEVO::Tools::WriteSyntheticAecg(options, out);
        out.close();
        if (!out) {
            std::cerr << "ecgsynth: writing '" << output << "' failed\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "ecgsynth: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
