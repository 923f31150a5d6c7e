#pragma once

#include "Lib-PluginSystem/CComposedScore.h"
#include "Lib-PluginSystem/CScoreDescriptor.h"
#include "Lib-PluginSystem/CScoreReport.h"
#include "Lib-PluginSystem/CompositionOperator.h"

#include <boost/any.hpp>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZEVO {
class CECG;
}
namespace ZEVO::Core {
class CPropertyMap;
}

namespace ZEVO::PluginSystem {

// The kernel's registry of scores, with the user's composed scores persisted in "ComposedScores.txt".
class CScoreManager
{
public:
    // One user composition, as stored in "ComposedScores.txt".
    struct ComposedScoreRecord
    {
        int op = 0;
        std::string name;
        float Weight1 = 0.0f;
        std::string first;
        float Weight2 = 0.0f;
        std::string second;
    };

    using RegistrationListener = std::function<void(const Score::CScoreDescriptor&)>;

    CScoreManager();
    ~CScoreManager();
    CScoreManager(const CScoreManager&) = delete;
    CScoreManager& operator=(const CScoreManager&) = delete;

    // False, and nothing else happens, when the full name is already registered.
    bool RegisterScore(const Score::CScoreDescriptor& descriptor);

    // Throws std::invalid_argument with the full name as text when no such score is registered.
    Score::CScoreReport EvaluateScore(const std::string& fullName, const ZEVO::CECG& ecg,
                                      const ZEVO::Core::CPropertyMap* parameters);

    // Creates, registers and records a composed score named "Composed <name>"; the manager owns it.
    Score::CComposedScore* ComposeScore(const std::string& name, int op, float weight1,
                                        const std::string& first, float weight2,
                                        const std::string& second);

    // 0 sum, 1 difference, 2 product, 3 quotient; any other number: std::invalid_argument.
    static std::unique_ptr<Score::AbstractCompositionOperator> CreateCompositionOperator(int op);

    void SaveComposedScores(const std::string& path) const;
    // Replaces the compositions by those of the file; a record that cannot be composed now is
    // dropped. Answers what was dropped, one text per record: its name and why.
    std::vector<std::string> LoadComposedScores(const std::string& path);

    const std::vector<ComposedScoreRecord>& GetCompositions() const { return m_Compositions; }
    // The parameters given to the evaluation in progress (empty outside an evaluation).
    const std::map<std::string, boost::any>& GetCurrentParameters() const { return m_Parameters; }

    // Called after every successful registration.
    std::list<RegistrationListener> RegistrationListeners;

private:
    std::map<std::string, boost::any> m_Parameters;
    std::vector<ComposedScoreRecord> m_Compositions;
    std::map<std::string, Score::CScoreDescriptor> m_Scores;
    // Composed scores stay registered, and alive, as long as the manager.
    std::deque<std::unique_ptr<Score::CComposedScore>> m_ComposedScores;
    std::string m_Revision;
};

} // namespace ZEVO::PluginSystem
