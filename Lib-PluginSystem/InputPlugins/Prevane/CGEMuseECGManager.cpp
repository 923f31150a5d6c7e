#include "Lib-PluginSystem/InputPlugins/Prevane/CGEMuseECGManager.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneDocument.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"
#include "core/LogLevel.h"

namespace ZEVO::Prevane {

namespace {

// Records which of the four elements of a MUSE export the pass met.
class CPrevaneVerifier final : public InputPlugins::CVendorXmlVerifier
{
public:
    bool IsValid() const override { return m_root && m_patient && m_test && m_waveform; }

    void startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes&) override
    {
        const std::string name = LocalName(localname, qname);
        m_root = m_root || SameText(name, "RestingECG");
        m_patient = m_patient || SameText(name, "PatientDemographics");
        m_test = m_test || SameText(name, "TestDemographics");
        m_waveform = m_waveform || SameText(name, "Waveform");
    }

private:
    bool m_root = false;
    bool m_patient = false;
    bool m_test = false;
    bool m_waveform = false;
};

} // namespace

CGEMuseECGManager::CGEMuseECGManager()
{
    InputPlugins::PluginLog(Logging::FINE, PrevaneReaderSource, 68, "CGEMuseECGManager::CGEMuseECGManager");
}

bool CGEMuseECGManager::CanOpenFile(const std::string& path)
{
    CPrevaneVerifier verifier;
    return InputPlugins::RecogniseVendorXml(path, verifier, PrevaneRecognition());
}

std::unique_ptr<CECGDocument> CGEMuseECGManager::CreateDocument(const std::string& path, ProgressFunction progress)
{
    return std::make_unique<CPrevaneDocument>(path, std::move(progress));
}

std::unique_ptr<CECGDocument> CGEMuseECGManager::CreateDocumentStub(const std::string& path, int ecgCount)
{
    return std::make_unique<CPrevaneDocument>(path, ecgCount);
}

} // namespace ZEVO::Prevane
