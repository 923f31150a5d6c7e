#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryDocument.h"

#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/OneRecordingLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CPhilipsSierraECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryECG.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryXPaths.h"
#include "core/CXmlDomDocument.h"
#include "core/LogLevel.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdlib>
#include <stdexcept>

namespace ZEVO::Vandry {

namespace {

const char* const FormatName = "Vandry_103_104";

// The leading integer of a text as the C library reads it, 0 when there is none; a value beyond
// 64 bits is cut to the nearest bound (and then fails as a duration).
long long LeadingInteger(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The text with its first ".xml" (any letter case) removed.
std::string WithoutFirstXmlExtension(std::string text)
{
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        if (text[i] == '.' && (text[i + 1] | 0x20) == 'x' && (text[i + 2] | 0x20) == 'm' &&
            (text[i + 3] | 0x20) == 'l') {
            text.erase(i, 4);
            break;
        }
    }
    return text;
}

} // namespace

CVandryDocument::CVandryDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    LoadHeader();
}

CVandryDocument::CVandryDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

bool CVandryDocument::LoadHeader()
{
    Core::CXmlDomDocument dom(Core::CXmlDomDocument::ENamespaceMode::Blind);
    dom.setMaxDepth(VandryMaxDepth);
    // The header holds no samples: the markup recognition kept, or the file read without them.
    if (!InputPlugins::LoadVendorHeader(dom, m_path, VandryRecognition(), GetVandryIniPath()))
        throw std::runtime_error("Cannot parse document: " + dom.parseErrorReason());
    const Core::CXmlDomNode d = dom.document();
    CAnnotatedECG& ecg = m_annotatedECG;
    std::string version;
    Guarded([&] { version = DocumentVersion(d); });

    Guarded([&] {
        try {
            if (const std::string why = InputPlugins::FormatElementWrittenOtherwise(dom, VandryRecognition()); !why.empty())
                throw std::runtime_error(why);
            const std::string time = TextOf(d, "//restingecgdata/dataacquisition/@time");
            const std::string date = TextOf(d, "//restingecgdata/dataacquisition/@date");
            TESSARK::Waveform::SetRecordingStartDateTime(ecg, date + " " + time, 0, "%Y-%m-%d %H:%M:%S");
            const std::string start = TESSARK::Waveform::GetRecordingStartDateTime(ecg, "%Y%m%d%H%M%S", 0, "");
            const std::string duration = TextOf(d, "//restingecgdata/waveforms/parsedwaveforms/@durationperchannel");
            if (duration.empty() ||
                TextOf(d, "//restingecgdata/dataacquisition/signalcharacteristics/samplingrate").empty())
                throw std::runtime_error("no duration or sampling rate");
            m_expectedECGs = 1;
            CFdaDateTime end;
            end.DecodeDate(start);
            end += boost::posix_time::milliseconds(LeadingInteger(duration));
            TESSARK::Waveform::SetRecordingEndDateTime(ecg, end.Format("%Y%m%d%H%M%S"), 0, "%Y%m%d%H%M%S");
        } catch (const std::exception& e) {
            m_expectedECGs = 0;
            // The document then never gets an ECG: the user learns why.
            InputPlugins::PluginLog(Logging::WARNING, VandryReaderSource, __LINE__,
                                    "No rhythm recording is read from '" + m_path + "': " + e.what());
            throw;
        } catch (...) {
            m_expectedECGs = 0;
            throw;
        }
    });

    XPaths::Oid oid;
    Guarded([&] { oid = XPaths::SplitOid(XPaths::OidText(d)); });
    Guarded([&] {
        const std::string name = TextOf(d, "//restingecgdata/documentinfo/documentname");
        if (!name.empty())
            ecg.id.root = WithoutFirstXmlExtension(name);
    });
    Guarded([&] {
        const std::string last = TextOf(d, "//restingecgdata/patient/generalpatientdata/name/lastname");
        const std::string middle = TextOf(d, "//restingecgdata/patient/generalpatientdata/name/middlename");
        const std::string first = TextOf(d, "//restingecgdata/patient/generalpatientdata/name/firstname");
        TESSARK::Subject::SetLastName(ecg, last);
        TESSARK::Subject::SetMiddleName(ecg, middle);
        TESSARK::Subject::SetFirstName(ecg, first);
    });
    Guarded([&] {
        TESSARK::Subject::SetId(ecg, XPaths::SubjectId(d));
        TESSARK::Subject::SetOID(ecg, oid.id);
    });
    Guarded([&] {
        TESSARK::Subject::SetDob(ecg, TextOf(d, "//restingecgdata/patient/generalpatientdata/age/dateofbirth"),
                                 "%Y-%m-%d");
    });
    Guarded([&] {
        TESSARK::Subject::SetAge(ecg, TextOf(d, "//restingecgdata/patient/generalpatientdata/age/years"), "a");
    });
    Guarded([&] {
        const std::string sex = TextOf(d, "//restingecgdata/patient/generalpatientdata/sex");
        if (!sex.empty())
            TESSARK::Subject::SetGender(ecg, sex);
    });
    Guarded([&] {
        const std::string race = TextOf(d, "//restingecgdata/patient/generalpatientdata/race/@id");
        if (race.empty())
            return;
        TESSARK::Subject::SetRaceCode(ecg, race);
        TESSARK::Subject::SetRaceCodeSystem(ecg, "1.3.46.670589.32");
        TESSARK::Subject::SetRaceCodeSystemName(ecg, "Philips Medical Systems");
        TESSARK::Subject::SetRaceDisplayName(ecg, TextOf(d, "//restingecgdata/patient/generalpatientdata/race"));
    });
    Guarded([&] {
        const std::string site = XPaths::SiteId(d);
        if (!site.empty()) {
            TESSARK::Site::SetId(ecg, site);
            TESSARK::Site::SetOID(ecg, oid.id);
        }
        TESSARK::Site::SetName(ecg, XPaths::SiteName(d, version));
    });
    Guarded([&] {
        const std::string visit = XPaths::Visit(d, version);
        if (visit.empty())
            return;
        TESSARK::Visit::SetCode(ecg, visit);
        TESSARK::Visit::SetCodeSystem(ecg, oid.id);
        TESSARK::Visit::SetCodeSystemName(ecg, oid.name);
    });
    Guarded([&] {
        const std::string investigator = XPaths::Investigator(d);
        if (investigator.empty())
            return;
        TESSARK::Investigator::SetId(ecg, investigator);
        TESSARK::Investigator::SetOID(ecg, oid.id);
    });
    Guarded([&] {
        const std::string study = XPaths::Study(d);
        if (study.empty())
            return;
        TESSARK::Study::SetId(ecg, study);
        TESSARK::Study::SetOID(ecg, oid.id);
    });
    // The recording's items too, so that the visit's reason and dosage show before the recording
    // is read; its read takes them again, for a document rebuilt from a stub that kept only some.
    ReadRecordingItems(d, oid, ecg);
    InputPlugins::SkipOnFailure(VandryReaderSource, __LINE__, InputPlugins::IniNotApplied(GetVandryIniPath(), m_path),
                                [&] { InputPlugins::ApplySpecialInput(GetVandryIniPath().c_str(), d, &ecg); });
    return true;
}

void CVandryDocument::LoadECGs()
{
    InputPlugins::LoadFromSameFile(*this, InputPlugins::HeaderPassOf<CPhilipsSierraECGManager>(*this), [this] { ReadECG(); });
}

void CVandryDocument::ReadECG()
{
    const bool built = InputPlugins::LoadOneRecording(
        *this, [&] { return std::make_shared<CVandryECG>(m_path, m_annotatedECG, 1, m_progress); });
    if (!built)
        return;
    // The INI file never costs a document.
    InputPlugins::SkipOnFailure(VandryReaderSource, __LINE__, InputPlugins::IniNotApplied(GetVandryIniPath(), m_path), [&] {
        // The file is read once more only for SPECIAL-INPUT lines, which may take any value of it.
        if (!InputPlugins::HasSpecialInput(GetVandryIniPath().c_str())) {
            InputPlugins::ApplyFixedAndSwitchInput(GetVandryIniPath().c_str(), &m_annotatedECG);
            return;
        }
        // Sierra files declare a default namespace: their SPECIAL-INPUT XPaths name elements
        // without a prefix, so the file is read namespace-blind here as for the header.
        Core::CXmlDomDocument dom(Core::CXmlDomDocument::ENamespaceMode::Blind);
        dom.setMaxDepth(VandryMaxDepth);
        if (dom.load(m_path))
            InputPlugins::ApplySpecialInput(GetVandryIniPath().c_str(), dom.document(), &m_annotatedECG);
        else
            InputPlugins::ApplyFixedAndSwitchInput(GetVandryIniPath().c_str(), &m_annotatedECG);
    });
}

} // namespace ZEVO::Vandry
