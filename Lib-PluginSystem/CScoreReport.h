#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Score {

// The result of evaluating one score on one ECG.
struct CScoreReport
{
    // 0: value is valid; any other number is a failure code chosen by the score.
    std::uint32_t status = 1;
    float value = 0.0f;
    // Copied from the score descriptor's text by the score manager.
    std::string text;
    // Full name ("<category> <name>") of the evaluated score.
    std::string scoreName;
    // Why the evaluation failed (empty when status is 0).
    std::string message;
};

} // namespace ZEVO::Score
