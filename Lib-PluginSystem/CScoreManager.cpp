#include "Lib-PluginSystem/CScoreManager.h"

#include "core/CBoundedTextIArchive.h"
#include "Lib-PluginSystem/Revision.h"
#include "core/CPropertyMap.h"
#include "core/CSerializer.h"
#include "core/FileSystem.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, ZEVO::PluginSystem::CScoreManager::ComposedScoreRecord& record,
               const unsigned int /*version*/)
{
    ar & make_nvp("operator", record.op);
    ar & make_nvp("name", record.name);
    ar & make_nvp("Weight1", record.Weight1);
    ar & make_nvp("first", record.first);
    ar & make_nvp("Weight2", record.Weight2);
    ar & make_nvp("second", record.second);
}

} // namespace boost::serialization

namespace ZEVO::PluginSystem {

namespace {

const char* const kRevisionKeyword = "$Revision: 1.33 $";

// The object stored in "ComposedScores.txt": the manager's composition list.
class CComposedSerializator
{
public:
    explicit CComposedSerializator(std::vector<CScoreManager::ComposedScoreRecord>& compositions)
        : m_Compositions(compositions)
    {
    }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar & boost::serialization::make_nvp("ComposedScorers", m_Compositions);
    }

private:
    std::vector<CScoreManager::ComposedScoreRecord>& m_Compositions;
};

} // namespace

CScoreManager::CScoreManager()
    : m_Revision(RevisionNumber(kRevisionKeyword))
{
}

CScoreManager::~CScoreManager() = default;

bool CScoreManager::RegisterScore(const Score::CScoreDescriptor& descriptor)
{
    if (!m_Scores.emplace(descriptor.fullName, descriptor).second)
        return false;
    for (const auto& listener : RegistrationListeners)
        if (listener)
            listener(descriptor);
    return true;
}

Score::CScoreReport CScoreManager::EvaluateScore(const std::string& fullName, const ZEVO::CECG& ecg,
                                                 const ZEVO::Core::CPropertyMap* parameters)
{
    m_Parameters.clear();
    if (parameters)
        m_Parameters.insert(parameters->begin(), parameters->end());

    const auto found = m_Scores.find(fullName);
    if (found == m_Scores.end()) {
        m_Parameters.clear();
        throw std::invalid_argument(fullName);
    }
    const Score::CScoreDescriptor& descriptor = found->second;

    Score::CScoreReport report;
    try {
        report = descriptor.evaluate(ecg);
    } catch (...) {
        m_Parameters.clear();
        throw;
    }
    report.scoreName = descriptor.fullName;
    report.text = descriptor.text;
    m_Parameters.clear();
    return report;
}

Score::CComposedScore* CScoreManager::ComposeScore(const std::string& name, int op, float weight1,
                                                   const std::string& first, float weight2,
                                                   const std::string& second)
{
    if (m_Scores.count("Composed " + name) != 0)
        throw std::invalid_argument("Name for composed score already registered");
    if (m_Scores.count(first) == 0)
        throw std::invalid_argument("First composition element does not exist");
    if (m_Scores.count(second) == 0)
        throw std::invalid_argument("Second composition element does not exist");

    auto compositionOperator = CreateCompositionOperator(op);
    auto component = [this](std::string fullName) {
        return [this, fullName](const ZEVO::CECG& ecg) { return EvaluateScore(fullName, ecg, nullptr); };
    };
    auto score = std::make_unique<Score::CComposedScore>(name, weight1, component(first), weight2,
                                                         component(second),
                                                         std::move(compositionOperator));
    RegisterScore(score->GetDescriptor());
    m_Compositions.push_back(ComposedScoreRecord{op, name, weight1, first, weight2, second});
    m_ComposedScores.push_back(std::move(score));
    return m_ComposedScores.back().get();
}

std::unique_ptr<Score::AbstractCompositionOperator> CScoreManager::CreateCompositionOperator(int op)
{
    switch (op) {
    case 0: return std::make_unique<Score::CompositionOperator<0>>();
    case 1: return std::make_unique<Score::CompositionOperator<1>>();
    case 2: return std::make_unique<Score::CompositionOperator<2>>();
    case 3: return std::make_unique<Score::CompositionOperator<3>>();
    default: throw std::invalid_argument("No such operator");
    }
}

void CScoreManager::SaveComposedScores(const std::string& path) const
{
    // The old file is replaced only once the whole archive was written.
    auto compositions = m_Compositions;
    const CComposedSerializator serializator(compositions);
    ZEVO::Core::CSerializer<ZEVO::Core::TEXT_ARCHIVE> serializer(path);
    serializer.Serialize("Composed", serializator);
    serializer.Close();
}

std::vector<std::string> CScoreManager::LoadComposedScores(const std::string& path)
{
    m_Compositions.clear();

    // Only a regular file is read: a named pipe in its place would block the start for good.
    std::string text;
    try {
        text = Core::ReadRegularFile(path);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Cannot open input file");
    }
    std::istringstream stream(text);

    std::vector<ComposedScoreRecord> records;
    try {
        CComposedSerializator serializator(records);
        Core::CBoundedTextIArchive archive(stream, text.size());
        archive >> boost::serialization::make_nvp("Composed", serializator);
    } catch (const boost::archive::archive_exception& e) {
        throw std::runtime_error(std::string("Error in deserialization: ") + e.what());
    }

    m_Compositions.clear();
    std::vector<std::string> dropped;
    for (const ComposedScoreRecord& record : records) {
        // A composition whose parts are not registered this time is dropped.
        try {
            ComposeScore(record.name, record.op, record.Weight1, record.first, record.Weight2,
                         record.second);
        } catch (const std::exception& error) {
            dropped.push_back(record.name + ": " + error.what());
        } catch (...) {
            dropped.push_back(record.name + ": Unknown error");
        }
    }
    return dropped;
}

} // namespace ZEVO::PluginSystem
