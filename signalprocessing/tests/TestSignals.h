#pragma once

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The real recording the signal tests share: five minutes of MIT-BIH record 208, lead MLII,
// 360 Hz, ADC units with zero 1024 and 200 units per mV (see testdata).
inline std::vector<short> LoadMitdbExcerpt()
{
    std::ifstream in(std::string(SHARED_DATA_DIR) + "/mitdb208-excerpt-360hz.txt");
    if (!in)
        throw std::runtime_error("mitdb208 excerpt missing");
    std::vector<short> samples;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        samples.push_back(static_cast<short>(std::stoi(line) - 1024));
    }
    return samples;
}

// amplitude * sin(2 pi hz i / rate), rounded to whole units.
template <class T>
std::vector<T> Sine(int n, double hz, double rate, double amplitude)
{
    std::vector<T> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<T>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return v;
}
