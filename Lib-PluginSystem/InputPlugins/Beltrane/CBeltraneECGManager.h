#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Beltrane {

// The reader of ISHNE 1.0 Holter files ("ecg", format "Beltrane").
class CBeltraneECGManager final : public CECGManager
{
public:
    ~CBeltraneECGManager() override = default;

    // True exactly when the file begins with the eight bytes "ISHNE1.0"; never throws.
    bool CanOpenFile(const std::string& path) override;
    // A document that has read the patient and recording header; throws std::runtime_error
    // "Cannot open input file" when the file cannot be opened.
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    // A document that has read nothing and expects ecgCount ECGs.
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "ecg"; }
    const char* GetFormatName() override { return "Beltrane"; }
};

} // namespace ZEVO::Beltrane
