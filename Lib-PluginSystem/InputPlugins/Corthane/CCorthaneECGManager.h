#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Corthane {

// The reader of GE CardioSoft resting-ECG XML exports ("xml", format "Corthane").
class CCorthaneECGManager final : public CECGManager
{
public:
    CCorthaneECGManager();
    ~CCorthaneECGManager() override = default;

    // The shared vendor recognition with CCorthaneCheckerHandler; false, with a WARNING record, for
    // anything else. Never throws.
    bool CanOpenFile(const std::string& path) override;
    // A document that has read the header; its ECG is read by LoadECGs.
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    // A document that has read nothing and expects ecgCount ECGs.
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "xml"; }
    const char* GetFormatName() override { return "Corthane"; }
};

} // namespace ZEVO::Corthane
