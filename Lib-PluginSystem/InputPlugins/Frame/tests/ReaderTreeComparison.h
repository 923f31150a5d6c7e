#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"
#include "ecgmodel/CMedianECG.h"
#include "tools/ecgdump/EcgDump.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

// The vendor readers read samples from where they lie in the file, and read the file whole as a
// tree where they cannot (a file with a document type declaration, for one): both ways must give
// the same document.
namespace ReaderTests {

// Everything a read of the text gives: the document's dump, every sample of its leads and beats,
// the readers' records and the error the load threw. With recognised, the file is recognised
// first, as the kernel does, so that a file the reader takes loads from what recognition read.
inline std::string ReadEverything(ZEVO::CECGManager& manager, const CTestFolder& folder, const std::string& text,
                                  bool recognised = false)
{
    const std::string path = folder.Write("compared.xml", text);
    if (recognised) {
        CPluginRecordCapture recognition;
        if (!manager.CanOpenFile(path))
            return "NOT RECOGNISED\n";
    }
    CPluginRecordCapture capture;
    std::ostringstream out;
    std::unique_ptr<ZEVO::CECGDocument> document;
    try {
        document = manager.CreateDocument(path, {});
        document->LoadECGs();
    } catch (const std::runtime_error& e) {
        out << "THROWS " << e.what() << '\n';
    }
    if (!document)
        return out.str();
    ZEVO::Tools::DumpDocument(*document, out);
    for (const auto& ecg : *document) {
        const auto samples = [&out](const ZEVO::CECG& leads) {
            for (const auto& lead : leads) {
                out << "SAMPLES";
                for (short sample : lead->m_samples)
                    out << ' ' << sample;
                out << '\n';
            }
        };
        samples(*ecg);
        for (const auto& median : ecg->m_medians)
            samples(*median);
    }
    for (const auto& record : capture.Records()) {
        // Where the waveform filter gave up is all that tells the two roads apart.
        if (record.message.rfind("The waveform filter ", 0) == 0)
            continue;
        out << "RECORD " << record.level << ' ' << record.message << '\n';
    }
    return out.str();
}

// The text with a document type declaration after its XML declaration (on the same line).
inline std::string WithDocumentType(const std::string& text, const std::string& root)
{
    const std::size_t declaration = text.rfind("?>", 200);
    const std::size_t at = declaration == std::string::npos ? 0 : declaration + 2;
    return text.substr(0, at) + "<!DOCTYPE " + root + ">" + text.substr(at);
}

// Reads each text both ways and expects the same.
inline void ExpectSameAsTheTree(ZEVO::CECGManager& manager, const CTestFolder& folder,
                                const std::vector<std::string>& texts, const std::string& root)
{
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string tree = ReadEverything(manager, folder, WithDocumentType(texts[k], root));
        EXPECT_EQ(ReadEverything(manager, folder, texts[k]), tree) << "text " << k;
        const std::string recognised = ReadEverything(manager, folder, texts[k], true);
        if (recognised != "NOT RECOGNISED\n") {
            EXPECT_EQ(recognised, tree) << "text " << k << ", recognised first";
        }
    }
}

// ExpectSameAsTheTree for cuts of the text, at every step-th byte after its XML declaration.
inline void ExpectCutsSameAsTheTree(ZEVO::CECGManager& manager, const CTestFolder& folder, const std::string& text,
                                    const std::string& root, std::size_t step)
{
    std::vector<std::string> cuts;
    for (std::size_t length = text.find("?>") + 2; length < text.size(); length += step)
        cuts.push_back(text.substr(0, length));
    ExpectSameAsTheTree(manager, folder, cuts, root);
}

} // namespace ReaderTests
