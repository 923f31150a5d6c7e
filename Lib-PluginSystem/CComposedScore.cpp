/*
 * Combines two score functions into one that is itself offered as a score through its descriptor.
 * Evaluate runs both on the same ECG, then either passes on a failure or joins the weighted values
 * with the operator.
 */
#include "Lib-PluginSystem/CComposedScore.h"

#include <limits>
#include <utility>

namespace ZEVO::Score {

namespace {

std::string FailureMessage(const CScoreReport& failed)
{
    return "Score " + failed.scoreName + " failed: " + failed.message;
}

} // namespace

CComposedScore::CComposedScore(const std::string& name, float weight1, ScoreFunction first,
                               float weight2, ScoreFunction second,
                               std::unique_ptr<AbstractCompositionOperator> op)
    : Weight1(weight1)
    , First(std::move(first))
    , Weight2(weight2)
    , Second(std::move(second))
    , m_Operator(std::move(op))
{
    // The lambda keeps a plain this pointer, so evaluate must not be called once this object is
    // destroyed.
    m_Descriptor.evaluate = [this](const ZEVO::CECG& ecg) { return Evaluate(ecg); };
    m_Descriptor.name = name;
    m_Descriptor.category = "Composed";
    m_Descriptor.fullName = m_Descriptor.category + " " + name;
    m_Descriptor.firstValue = std::numeric_limits<float>::min();
    m_Descriptor.secondValue = std::numeric_limits<float>::min();
}

CScoreReport CComposedScore::Evaluate(const ZEVO::CECG& ecg)
{
    // Both components always run, first before second, even when the first fails.
    const CScoreReport r1 = First(ecg);
    const CScoreReport r2 = Second(ecg);

    CScoreReport result;
    // When both fail, only the first failure's status and message are reported.
    if (r1.status != 0) {
        result.status = r1.status;
        result.message = FailureMessage(r1);
    } else if (r2.status != 0) {
        result.status = r2.status;
        result.message = FailureMessage(r2);
    } else {
        // With weights 0.5 and 2 and values 10 and 3, the operator receives 5 and 6.
        const float a = r1.value * Weight1;
        const float b = r2.value * Weight2;
        result.status = 0;
        result.value = m_Operator->Apply(a, b);
    }
    return result;
}

} // namespace ZEVO::Score
