#pragma once

#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/ProgressFunction.h"

#include <memory>
#include <string>

namespace ZEVO {

// The reader of one file format; every input plugin supplies one.
class CECGManager
{
public:
    virtual ~CECGManager() = default;

    // Whether this reader recognises the file; answers false rather than throwing.
    virtual bool CanOpenFile(const std::string& path) = 0;

    // A new document that has read the file's header. Throws on a file it cannot read.
    virtual std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) = 0;

    // The header of the file at the path of shown, a document of this reader, as the file is now:
    // a new document as CreateDocument makes it, but for what a reader makes anew at each opening
    // (an identity), which it takes from shown. Throws on a file it cannot read.
    virtual std::unique_ptr<CECGDocument> ReadHeaderAgain(const CECGDocument& shown)
    {
        return CreateDocument(shown.m_path, ProgressFunction());
    }

    // A new document that has read nothing and expects `ecgCount` ECGs (kept as 16 bits).
    virtual std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) = 0;

    // The file extension without the dot.
    virtual const char* GetFileExtension() = 0;

    // The format id: the documents' format name and the key the kernel keeps the reader under.
    virtual const char* GetFormatName() = 0;
};

} // namespace ZEVO
