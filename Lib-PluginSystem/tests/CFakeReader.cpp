/*
 * Turns small key-value text files into documents, so that tests can steer what opening and
 * loading do, errors included. CreateDocument reads the header at once, while the leads are filled
 * only when LoadECGs runs, which reads the file again. The reader and its documents share one
 * Counters object, through which a test sees how often files were asked about, opened and loaded.
 */
#include "Lib-PluginSystem/tests/CFakeReader.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CLeadID.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Keeps the first two words of a line: a key without a value maps to an empty string, and of a
// repeated key the last value stays.
std::map<std::string, std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string value;
        fields >> key >> value;
        if (!key.empty())
            values[key] = value;
    }
    return values;
}

} // namespace

CFakeReader::CFakeReader(std::string formatName, std::string extension, std::shared_ptr<Counters> counters,
                         bool acceptsEverything)
    : Count(counters ? counters : std::make_shared<Counters>())
    , m_FormatName(std::move(formatName))
    , m_Extension(std::move(extension))
    , m_AcceptsEverything(acceptsEverything)
{
}

CFakeReader::~CFakeReader()
{
    Count->destroyed = true;
}

bool CFakeReader::CanOpenFile(const std::string& path)
{
    if (Count)
        ++Count->asked;
    if (m_AcceptsEverything)
        return true;
    const std::string suffix = "." + m_Extension;
    // The path must be longer than the suffix: "a.fake" passes with 6 characters against 5,
    // ".fake" alone does not.
    return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::unique_ptr<ZEVO::CECGDocument> CFakeReader::CreateDocument(const std::string& path, ZEVO::ProgressFunction progress)
{
    const auto values = ReadLines(path);
    if (values.count("open-error")) {
        if (values.at("open-error") == "logic")
            throw std::logic_error("reader broke");
        throw std::runtime_error("not a fake file");
    }
    auto document = std::make_unique<CFakeDocument>(m_FormatName.c_str(), path, progress, Count);
    document->ReadHeader();
    // Counted only after ReadHeader has returned, so an open that throws leaves the count as it
    // was.
    ++Count->created;
    return document;
}

std::unique_ptr<ZEVO::CECGDocument> CFakeReader::CreateDocumentStub(const std::string& path, int ecgCount)
{
    // ReadHeader is not called for a stub, so the number of ECGs comes from the caller and not
    // from the file.
    auto document = std::make_unique<CFakeDocument>(m_FormatName.c_str(), path, nullptr, Count);
    document->m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
    ++Count->stubs;
    return document;
}

CFakeDocument::CFakeDocument(const char* formatName, const std::string& path, ZEVO::ProgressFunction progress,
                             std::shared_ptr<CFakeReader::Counters> counters)
    : ZEVO::CECGDocument(formatName, path, std::move(progress))
    , m_Count(std::move(counters))
{
}

void CFakeDocument::ReadHeader()
{
    const auto values = ReadLines(m_path);
    m_expectedECGs = static_cast<std::uint16_t>(values.count("ecgs") ? std::stoi(values.at("ecgs")) : 1);
    if (values.count("id"))
        m_annotatedECG.SetTag("/AnnotatedECG/id/@root", values.at("id").c_str());
}

void CFakeDocument::LoadECGs()
{
    // Counted before anything can throw, so failed loads count too.
    ++m_Count->loads;
    const auto values = ReadLines(m_path);
    if (values.count("load-error"))
        throw std::runtime_error("cannot read waveforms");
    const std::size_t samples = values.count("samples") ? std::stoul(values.at("samples")) : 0;
    // Drops the ECGs of an earlier load, so that loading twice does not double them.
    clear();
    for (std::uint16_t number = 1; number <= m_expectedECGs; ++number) {
        auto ecg = std::make_shared<ZEVO::CECG>(m_path, nullptr, number, m_progress);
        ZEVO::CDataChannel<short>* lead =
            ecg->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, ""), 200, 500, 0);
        // At two bytes a sample, 524288 samples make one mebibyte.
        lead->m_samples.assign(samples, 0);
        push_back(ecg);
    }
}
