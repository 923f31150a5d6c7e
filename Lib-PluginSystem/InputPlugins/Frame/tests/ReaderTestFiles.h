#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// Test helpers for readers: fixture texts made from a good text, and a folder of files.
namespace ReaderTests {

// text with its first occurrence of from replaced by to, or every occurrence; std::logic_error
// when from does not occur, so that a variant never silently equals its base.
inline std::string Replaced(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("'" + from + "' does not occur");
    return text.substr(0, at) + to + text.substr(at + from.size());
}

inline std::string ReplacedAll(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("'" + from + "' does not occur");
    for (; at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample of a synthetic lead at an index: one beat a second, a narrow spike (R) and a broad
// bump (T), with a lead-dependent gain and offset; deterministic, within 16 bits for leads 0 to 15.
inline std::int16_t BeatSample(int lead, std::int64_t index, int sampleRate)
{
    const std::int64_t rate = sampleRate > 0 ? sampleRate : 1;
    const std::int64_t phase = (index % rate) * 1000 / rate; // ms into the beat
    std::int64_t value = 0;
    if (phase >= 300 && phase < 340)
        value = 800 - 40 * (phase >= 320 ? phase - 320 : 320 - phase);
    else if (phase >= 500 && phase < 700)
        value = 150 - (phase >= 600 ? phase - 600 : 600 - phase) * 3 / 2;
    value = value * (lead % 4 + 1) / 2 - 10 * lead + (index % 7) - 3;
    return static_cast<std::int16_t>(value);
}

// A temporary folder of its own, removed with its files.
class CTestFolder
{
public:
    CTestFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "readertestXXXXXX").string();
        if (!mkdtemp(name.data()))
            throw std::runtime_error("no temporary folder");
        m_path = name;
    }
    ~CTestFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::string& Path() const { return m_path; }

    // Writes the file (replacing it) and answers its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

private:
    std::string m_path;
};

// Compares the fixtures kept in folder with what their generator writes; with the variable
// update set, writes them first.
template <class Fixtures>
void ExpectStoredFixtures(const std::string& folder, const Fixtures& fixtures, const char* update)
{
    for (const auto& [name, text] : fixtures) {
        const std::string path = folder + "/" + name;
        if (std::getenv(update))
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        if (ReadText(path) != text)
            throw std::runtime_error(name + " differs from what the generator writes: regenerate with " + update + "=1");
    }
}

} // namespace ReaderTests
