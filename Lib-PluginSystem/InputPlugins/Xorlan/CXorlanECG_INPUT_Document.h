#pragma once

#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECGDocument.h"
#include "ecgmodel/CECGDocument.h"

namespace ZEVO::Xorlan {

// A file of the maker's XML format: the header pass fills the annotated ECG when the document is
// made, the full pass builds the one ECG and the digitiser state when LoadECGs is first called.
// Xorlan.ini beside the plugin completes the header after every pass.
class CXorlanECG_INPUT_Document final : public CECGDocument, public CXorlanECGDocument
{
public:
    // Reads nothing; expects one ECG.
    CXorlanECG_INPUT_Document(const std::string& path, ProgressFunction progress);
    ~CXorlanECG_INPUT_Document() override = default;

    // One pass over the file, then the INI file. Throws std::runtime_error with the parser's or
    // the reader's reason when the file does not read to its end, and "'<path>' is not a ZEVO XML
    // file: " and what it lacks when recognition would not take what the pass read; what was
    // read before stays.
    // The samples are decoded from the file around the parser, unless plainParse asks for the
    // parser to read every byte (as it does anyway where the filter cannot follow a file), which
    // gives the same document.
    void ReadFile(const std::string& path, bool headerOnly, bool plainParse = false);

    // Builds the ECG on first call. A file that does not read leaves no ECG behind and throws
    // std::runtime_error with the reason, as does a file that holds no lead.
    void LoadECGs() override;
    // What LoadECGs does on its first call, reading as ReadFile with plainParse does.
    void ReadECG(bool plainParse);

private:
    void ApplyIni();
};

} // namespace ZEVO::Xorlan
