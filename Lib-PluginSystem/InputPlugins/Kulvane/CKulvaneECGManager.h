#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Kulvane {

// The reader of the maker's password-protected zip container ("zevo", format "Kulvane").
class CKulvaneECGManager final : public CECGManager
{
public:
    CKulvaneECGManager() = default;
    ~CKulvaneECGManager() override = default;

    // A container of exactly one file whose recording decrypts and fills the entry exactly (head,
    // blocks, text blocks). Anything else answers false with the reason logged at WARNING.
    bool CanOpenFile(const std::string& path) override;
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "zevo"; }
    const char* GetFormatName() override { return "Kulvane"; }
};

} // namespace ZEVO::Kulvane
