#pragma once

#include "Lib-PluginSystem/CScoreDescriptor.h"
#include "Lib-PluginSystem/CScoreReport.h"

namespace ZEVO {
class CECG;
}

namespace ZEVO::Score {

// Base of every score: a named measure evaluated on one ECG.
class CScore
{
public:
    virtual ~CScore() = default;
    virtual CScoreReport Evaluate(const ZEVO::CECG& ecg) = 0;

    const CScoreDescriptor& GetDescriptor() const { return m_Descriptor; }

protected:
    CScoreDescriptor m_Descriptor;
};

} // namespace ZEVO::Score
