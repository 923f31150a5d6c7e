#pragma once

#include "Lib-PluginSystem/CScoreReport.h"

#include <functional>
#include <list>
#include <string>

namespace ZEVO {
class CECG;
}

namespace ZEVO::Score {

using ScoreFunction = std::function<CScoreReport(const ZEVO::CECG&)>;

// What the score manager registers for a score; it does not own the score behind Evaluate.
struct CScoreDescriptor
{
    ScoreFunction evaluate;
    // Category, one blank, name: the key under which the score is registered.
    std::string fullName;
    std::string name;
    std::string category;
    // Copied into every report of the score.
    std::string text;
    std::string secondText;
    float firstValue = 0.0f;
    float secondValue = 0.0f;
    std::list<std::string> items;
};

} // namespace ZEVO::Score
