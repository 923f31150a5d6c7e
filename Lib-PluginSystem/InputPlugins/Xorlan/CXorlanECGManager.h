#pragma once

#include "ecgmodel/CECGManager.h"

namespace ZEVO::Xorlan {

// The reader of the maker's XML ECG files ("xml", format "Xorlan").
class CXorlanECGManager final : public CECGManager
{
public:
    CXorlanECGManager();
    ~CXorlanECGManager() override;

    // True for a file that holds PLAXEN_ECG, CHANNEL and FILE_NAME elements (any letter case,
    // wherever they stand), well-formed as far as the last of them: the rest is left to the
    // reading. Otherwise false, with the reason logged at WARNING (empty when the file parsed but
    // an element was missing, or cannot hold one); nothing is thrown.
    bool CanOpenFile(const std::string& path) override;
    // A document that has read the header, with fresh identities for the recording and its
    // series; throws std::runtime_error with the parser's reason when the file does not read.
    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override;
    // The header pass of an opening under the identity the opening of shown made: the identities
    // are the opening's, never the file's.
    std::unique_ptr<CECGDocument> ReadHeaderAgain(const CECGDocument& shown) override;
    // A document that has read nothing; it always expects one ECG.
    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return "xml"; }
    const char* GetFormatName() override { return "Xorlan"; }
};

} // namespace ZEVO::Xorlan
