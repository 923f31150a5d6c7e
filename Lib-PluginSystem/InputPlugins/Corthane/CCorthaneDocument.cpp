#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneDocument.h"

#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneECG.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "core/CXmlDomDocument.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace ZEVO::Corthane {

namespace {

const char* const FormatName = "Corthane";

// Longest recording whose end is computed: a year, in seconds.
constexpr double MaxRecordingSeconds = 366.0 * 24 * 3600;

// One header block: an exception ends it, and the next block runs.
void Block(const std::function<void()>& read)
{
    try {
        read();
    } catch (...) {
    }
}

// The text at the XPath; empty for a missing element.
std::string Text(const Core::CXmlDomNode& root, const char* xpath)
{
    std::string text;
    InputPlugins::GetNodeTextAllowEmpty(root, xpath, text);
    return text;
}

bool Exists(const Core::CXmlDomNode& root, const char* xpath)
{
    std::string text;
    return InputPlugins::GetNodeTextAllowEmpty(root, xpath, text);
}

// A date or time field as two digits at least; what does not start with a number counts 0.
std::string TwoDigits(const std::string& text)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", InputPlugins::LeadingInt(text).value_or(0));
    return buffer;
}

// The length of the recording in whole seconds, from a sample count and a rate in Hz (divided
// by the channels whose samples the count sums); nothing when the numbers give no length. A count
// that is no number of samples (empty, no number, below 0, beyond int) gives no length either:
// taken as 0 it would end the recording as it starts, whatever samples the file holds.
std::optional<double> Seconds(const std::string& count, const std::string& rate, int channels)
{
    const std::optional<int> samples = InputPlugins::LeadingInt(count);
    const std::optional<double> hertz = InputPlugins::LeadingDouble(rate);
    if (!samples || *samples < 0 || !hertz || *hertz <= 0 || channels <= 0)
        return std::nullopt;
    const double seconds = std::trunc(*samples / *hertz / channels);
    if (seconds > MaxRecordingSeconds)
        return std::nullopt;
    return seconds;
}

} // namespace

CCorthaneDocument::CCorthaneDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    m_expectedECGs = 0;
    Core::CXmlDomDocument document(Core::CXmlDomDocument::ENamespaceMode::Blind);
    document.setMaxDepth(CorthaneMaxDepth);
    if (!InputPlugins::LoadVendorHeader(document, m_path, CorthaneRecognition(), GetCorthaneIniPath()))
        throw std::runtime_error("Cannot parse document: " + document.parseErrorReason());
    const Core::CXmlDomNode root = document.document();
    CAnnotatedECG& ecg = m_annotatedECG;

    std::string start;
    Block([&] {
        start = Text(root, "//CardiologyXML/ObservationDateTime/Year");
        for (const char* field : {"Month", "Day", "Hour", "Minute", "Second"})
            start += TwoDigits(Text(root, (std::string("//CardiologyXML/ObservationDateTime/") + field).c_str()));
        TESSARK::Waveform::SetRecordingStartDateTime(ecg, start, 0, "%Y%m%d%H%M%S");
    });
    Block([&] {
        TESSARK::Subject::SetId(ecg, Text(root, "//CardiologyXML/PatientInfo/PID"));
        TESSARK::Subject::SetLastName(ecg, Text(root, "//CardiologyXML/PatientInfo/Name/FamilyName"));
        TESSARK::Subject::SetFirstName(ecg, Text(root, "//CardiologyXML/PatientInfo/Name/GivenName"));
    });
    Block([&] {
        const std::string gender = Text(root, "//CardiologyXML/PatientInfo/Gender");
        if (!gender.empty())
            TESSARK::Subject::SetGender(ecg, gender);
    });
    Block([&] {
        std::string dob = Text(root, "//CardiologyXML/PatientInfo/BirthDateTime/Year");
        dob += TwoDigits(Text(root, "//CardiologyXML/PatientInfo/BirthDateTime/Month"));
        dob += TwoDigits(Text(root, "//CardiologyXML/PatientInfo/BirthDateTime/Day"));
        TESSARK::Subject::SetDob(ecg, dob, "%Y%m%d");
    });
    Block([&] {
        TESSARK::Site::SetId(ecg, Text(root, "//CardiologyXML/PatientVisit/AssignedPatientLocation/Facility"));
        TESSARK::Visit::SetCode(ecg, Text(root, "//CardiologyXML/ClinicalInfo/ReasonForStudy"));
    });
    Block([&] {
        std::optional<double> seconds;
        if (Exists(root, "//CardiologyXML/StripData/NumberOfLeads")) {
            m_expectedECGs = 1;
            seconds = Seconds(Text(root, "//CardiologyXML/StripData/ChannelSampleCountTotal"),
                              Text(root, "//CardiologyXML/StripData/SampleRate"), 1);
        } else if (Exists(root, "//CardiologyXML/FullDisclosure/NumberOfChannels")) {
            m_expectedECGs = 1;
            seconds = Seconds(Text(root, "//CardiologyXML/FullDisclosure/FullDisclosureData/SampleCountTotal"),
                              Text(root, "//CardiologyXML/FullDisclosure/SampleRate"),
                              InputPlugins::LeadingInt(Text(root, "//CardiologyXML/FullDisclosure/NumberOfChannels"))
                                  .value_or(0));
        } else {
            // The document then never gets an ECG: the user learns why.
            std::string why = InputPlugins::FormatElementWrittenOtherwise(document, CorthaneRecognition());
            if (why.empty())
                why = "it has no StripData NumberOfLeads and no FullDisclosure NumberOfChannels";
            InputPlugins::PluginLog(Logging::WARNING, CorthaneReaderSource, __LINE__,
                                    "No rhythm recording is read from '" + m_path + "': " + why);
            return;
        }
        // A count or rate that gives no length costs the recording end only.
        if (!seconds) {
            InputPlugins::PluginLog(Logging::WARNING, CorthaneReaderSource, __LINE__,
                                    "CCorthaneDocument:: The recording end is not set because the sample count and "
                                    "rate give no length");
            return;
        }
        CFdaDateTime end;
        end.DecodeDate(start);
        end.AddMicroseconds(static_cast<std::int64_t>(*seconds) * 1000000);
        TESSARK::Waveform::SetRecordingEndDateTime(ecg, end.Format("%FDA"), 0, "%FDA");
    });
    InputPlugins::SkipOnFailure(CorthaneReaderSource, __LINE__, InputPlugins::IniNotApplied(GetCorthaneIniPath(), m_path),
                                [&] { InputPlugins::ApplySpecialInput(GetCorthaneIniPath().c_str(), root, &m_annotatedECG); });
}

CCorthaneDocument::CCorthaneDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

void CCorthaneDocument::LoadECGs()
{
    // The file holds one recording: it is built once, also for a stub that expects more.
    InputPlugins::LoadOneVendorECG<CCorthaneECG, CCorthaneECGManager>(*this, GetCorthaneIniPath(), CorthaneReaderSource);
}

} // namespace ZEVO::Corthane
