#include "Lib-PluginSystem/DocumentState.h"

#include "Lib-PluginSystem/BriefInformation.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"
#include "hl7model/CAnnotatedECG.h"

#include <stdexcept>

namespace ZEVO::PluginSystem {

bool IsDocumentLoaded(const ZEVO::CECGDocument& document)
{
    return document.size() == document.m_expectedECGs;
}

bool IsSameRecording(ZEVO::CECGDocument& shown, ZEVO::CECGDocument& now)
{
    if (!shown.m_recordingShape.empty() && !now.m_recordingShape.empty() &&
        shown.m_recordingShape != now.m_recordingShape)
        return false;
    const BriefValues shownValues = CollectBriefValues(shown.m_annotatedECG, false);
    for (const auto& [key, value] : CollectBriefValues(now.m_annotatedECG, false)) {
        const auto found = shownValues.find(key);
        if (found != shownValues.end() && found->second != value)
            return false;
    }
    return true;
}

void TakeFileState(ZEVO::CECGDocument& shown, const ZEVO::CECGDocument& header)
{
    shown.clear();
    shown.m_annotatedECG = header.m_annotatedECG;
    shown.m_expectedECGs = header.m_expectedECGs;
    shown.m_fileStamp = header.m_fileStamp;
    if (!header.m_recordingShape.empty())
        shown.m_recordingShape = header.m_recordingShape;
}

std::unique_ptr<ZEVO::CECGDocument> RecogniseAndReadHeaderAgain(ZEVO::CECGManager& reader,
                                                                const ZEVO::CECGDocument& shown)
{
    if (!reader.CanOpenFile(shown.m_path))
        throw std::runtime_error("'" + shown.m_path + "' is not a file of the reader " + reader.GetFormatName());
    return reader.ReadHeaderAgain(shown);
}

} // namespace ZEVO::PluginSystem
