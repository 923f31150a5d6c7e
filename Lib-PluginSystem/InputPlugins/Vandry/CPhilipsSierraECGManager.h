#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Vandry {

// The reader of Philips Sierra XML files, versions 1.03 and 1.04 ("xml", format
// "Vandry_103_104").
class CPhilipsSierraECGManager final : public CECGManager
{
public:
    CPhilipsSierraECGManager();
    ~CPhilipsSierraECGManager() override = default;

    // One non-validating pass over the whole file with the Sierra verifier. Any file it cannot
    // recognise answers false with a WARNING record; nothing is thrown.
    bool CanOpenFile(const std::string& path) override;
    // A document that has read the header.
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    // A document that has read nothing and expects ecgCount ECGs.
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "xml"; }
    const char* GetFormatName() override { return "Vandry_103_104"; }
};

} // namespace ZEVO::Vandry
