/*
 * Declares a score that owns its composition operator and holds two weighted score functions.
 */
#pragma once

#include "Lib-PluginSystem/CScore.h"
#include "Lib-PluginSystem/CompositionOperator.h"

#include <memory>
#include <string>

namespace ZEVO::Score {

// A score built from two registered scores: operator(value1 * Weight1, value2 * Weight2).
class CComposedScore final : public CScore
{
public:
    CComposedScore(const std::string& name, float weight1, ScoreFunction first, float weight2,
                   ScoreFunction second, std::unique_ptr<AbstractCompositionOperator> op);

    CScoreReport Evaluate(const ZEVO::CECG& ecg) override;

    // Evaluate reads the weights and functions on each call, so a change to them takes effect at
    // the next evaluation.
    float Weight1;
    ScoreFunction First;
    float Weight2;
    ScoreFunction Second;

private:
    std::unique_ptr<AbstractCompositionOperator> m_Operator;
};

} // namespace ZEVO::Score
