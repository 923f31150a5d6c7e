#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Prevane {

// The reader of GE MUSE resting-ECG XML exports ("xml", format "Prevane").
class CGEMuseECGManager final : public CECGManager
{
public:
    CGEMuseECGManager();
    ~CGEMuseECGManager() override = default;

    // Recognises a well-formed file holding RestingECG, PatientDemographics, TestDemographics and
    // Waveform elements (any letter case, anywhere). Anything else answers false with a WARNING
    // record; nothing is thrown.
    bool CanOpenFile(const std::string& path) override;
    // A document that has read the header only.
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    // A document that has read nothing and expects ecgCount ECGs.
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "xml"; }
    const char* GetFormatName() override { return "Prevane"; }
};

} // namespace ZEVO::Prevane
