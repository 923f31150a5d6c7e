#pragma once

#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"

#include <memory>

namespace ZEVO::InputPlugins {

// The lazy load of a document whose file holds one recording. Nothing when the document holds its
// ECG already or expects none; otherwise build () makes ECG 1, which is appended, and from then on
// the document expects that one ECG. A stub's count is what its file held when the state file was
// saved, or what the state file was made to say: a count above one adds no copy of the recording
// at a later load. Answers whether the ECG was built; an exception of build passes with nothing
// appended and the count as it was.
template <class TBuild>
bool LoadOneRecording(CECGDocument& document, TBuild&& build)
{
    if (!document.empty() || document.m_expectedECGs == 0)
        return false;
    std::shared_ptr<CECG> ecg = build();
    document.push_back(std::move(ecg));
    document.m_expectedECGs = 1;
    return true;
}

} // namespace ZEVO::InputPlugins
