#pragma once

#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "ecgmodel/CECGDocument.h"

#include <memory>
#include <string>

// The public HL7 annotated-ECG example (testdata), read by the HL7 reader: twelve leads of
// 5000 samples at 500 Hz with per-beat markers and the global intervals.
inline std::unique_ptr<ZEVO::CECGDocument> LoadHl7Example()
{
    ZEVO::Harnel::SetHarnelFolder(VOCABULARY_DIR);
    ZEVO::Harnel::CHarnelECGManager manager;
    auto document = manager.CreateDocument(std::string(SHARED_DATA_DIR) + "/hl7-example-aecg.xml", {});
    document->LoadECGs();
    ZEVO::Harnel::SetHarnelFolder({});
    return document;
}
