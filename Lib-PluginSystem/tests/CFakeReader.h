#pragma once

#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"

#include <memory>
#include <string>

// A reader of small text files with the extension given to it, standing in for a real input plugin.
// A file holds "key value" lines:
//   ecgs N           the document expects N ECGs (default 1)
//   samples S        each ECG gets one lead of S samples (2 bytes each)
//   id ROOT          the /AnnotatedECG/id root of the header
//   open-error KIND  CreateDocument throws std::runtime_error (runtime) or std::logic_error (logic)
//   load-error       LoadECGs throws std::runtime_error "cannot read waveforms"
class CFakeReader : public ZEVO::CECGManager
{
public:
    struct Counters
    {
        int created = 0;
        int asked = 0; // CanOpenFile calls
        int stubs = 0;
        int loads = 0;
        bool destroyed = false;
    };

    CFakeReader(std::string formatName, std::string extension, std::shared_ptr<Counters> counters = nullptr,
                bool acceptsEverything = false);
    ~CFakeReader() override;

    bool CanOpenFile(const std::string& path) override;
    std::unique_ptr<ZEVO::CECGDocument> CreateDocument(const std::string& path, ZEVO::ProgressFunction progress) override;
    std::unique_ptr<ZEVO::CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override;
    const char* GetFileExtension() override { return m_Extension.c_str(); }
    const char* GetFormatName() override { return m_FormatName.c_str(); }

    std::shared_ptr<Counters> Count;

private:
    std::string m_FormatName;
    std::string m_Extension;
    bool m_AcceptsEverything;
};

class CFakeDocument : public ZEVO::CECGDocument
{
public:
    CFakeDocument(const char* formatName, const std::string& path, ZEVO::ProgressFunction progress,
                  std::shared_ptr<CFakeReader::Counters> counters);

    // Reads the file's header lines into the annotated ECG.
    void ReadHeader();
    void LoadECGs() override;

private:
    std::shared_ptr<CFakeReader::Counters> m_Count;
};
