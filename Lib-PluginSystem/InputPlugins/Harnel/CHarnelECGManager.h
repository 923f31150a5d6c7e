#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Harnel {

// The reader of FDA HL7 v3 annotated-ECG XML files ("xml", format "Harnel").
class CHarnelECGManager final : public CECGManager
{
public:
    CHarnelECGManager();
    ~CHarnelECGManager() override = default;

    // Recognises a file whose root is an annotated ECG with an id or an effective time. Any file
    // it cannot read answers false, with the reason logged at WARNING; nothing is thrown.
    bool CanOpenFile(const std::string& path) override;
    // A document that has read the header; throws std::runtime_error with the reader's text.
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    // A document that has read nothing and expects ecgCount ECGs.
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "xml"; }
    const char* GetFormatName() override { return "Harnel"; }
};

} // namespace ZEVO::Harnel
