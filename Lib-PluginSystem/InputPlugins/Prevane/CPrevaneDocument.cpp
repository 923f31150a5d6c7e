/*
 * Reads a file in two passes that fill the same annotated ECG tree. The header pass runs in the
 * constructor that takes a progress function, writes times, demographics and site, and sets the
 * expected ECG count to 1 or 0. The stub constructor skips that pass and takes the count from its
 * caller. LoadECGs later hands ReadECG over as a callback, which builds the one ECG into the
 * tree's first series. Each pass ends by applying the ini settings, after its own values are in
 * place.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneDocument.h"

#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/OneRecordingLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CGEMuseECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneECG.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"
#include "core/CXmlDomDocument.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

namespace ZEVO::Prevane {

namespace {

const char* const FormatName = "Prevane";

std::string DocumentText(const Core::CXmlDomDocument& document, const char* xpath)
{
    // Stays empty unless GetNodeText writes to it; the callers that must have a value test for
    // empty.
    std::string text;
    InputPlugins::GetNodeText(document.document(), xpath, text);
    return text;
}

// One header line: a failure skips only that line.
void GuardedField(const std::function<void()>& line)
{
    try {
        // Nothing is logged for a skipped field, unlike the recording block in ReadHeader, which
        // warns.
        line();
    } catch (const std::exception&) {
    }
}

} // namespace

CPrevaneDocument::CPrevaneDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    // The count is kept in 16 bits, so just 0 to 65535 come through unchanged.
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

CPrevaneDocument::CPrevaneDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    ReadHeader(path.c_str());
}

bool CPrevaneDocument::ReadHeader(const char* path)
{
    Core::CXmlDomDocument document(Core::CXmlDomDocument::ENamespaceMode::Blind);
    // Has to come before the load, because the limit acts while the file is parsed.
    document.setMaxDepth(PrevaneMaxDepth);
    // The header holds no samples: the markup recognition kept, or the file read without them.
    if (!InputPlugins::LoadVendorHeader(document, path, PrevaneRecognition(), GetPrevaneIniPath()))
        throw std::runtime_error("Cannot parse document: " + document.parseErrorReason());
    CAnnotatedECG& tree = m_annotatedECG;

    try {
        // A reason given here costs the recording alone: the catch below sets the count to 0, and
        // the demographics are still tried.
        if (const std::string why = InputPlugins::FormatElementWrittenOtherwise(document, PrevaneRecognition()); !why.empty())
            throw std::runtime_error(why);
        const std::string time = DocumentText(document, "//RestingECG/TestDemographics/AcquisitionTime");
        const std::string date = DocumentText(document, "//RestingECG/TestDemographics/AcquisitionDate");
        // Date and time are joined to fit one pattern, as in "03-15-2020 10:20:30". Reading the
        // start back as %FDA then gives the text form that the end time is computed from.
        TESSARK::Waveform::SetRecordingStartDateTime(tree, date + " " + time, 0, "%m-%d-%Y %H:%M:%S");
        const std::string start = TESSARK::Waveform::GetRecordingStartDateTime(tree, "%FDA", 0, "");
        const std::string samples =
            DocumentText(document, "//RestingECG/Waveform[WaveformType='Rhythm']/LeadData/LeadSampleCountTotal");
        if (samples.empty())
            throw std::runtime_error("no LeadSampleCountTotal of a rhythm lead");
        const std::string rate = DocumentText(document, "//RestingECG/Waveform[WaveformType='Rhythm']/SampleBase");
        if (rate.empty())
            throw std::runtime_error("no SampleBase of the rhythm");
        // Provisional: a throw from any later step of this block puts it back to 0, while a start
        // time already written stays in the tree.
        m_expectedECGs = 1;
        CFdaDateTime end;
        end.DecodeDate(start);
        const int count = WholeInt(samples, "LeadSampleCountTotal");
        const int perSecond = WholeInt(rate, "SampleBase");
        // Must precede the division below, as integer division by zero is undefined and would not
        // raise an exception the catch could handle.
        if (perSecond == 0)
            throw std::runtime_error("SampleBase '0' is no sample rate");
        // Whole seconds only: 5000 samples at 500 per second give 10, and 5400 also give 10.
        const long long seconds = count / perSecond;
        end.AddMicroseconds(seconds * 1000000LL);
        TESSARK::Waveform::SetRecordingEndDateTime(tree, end.Format("%FDA"), 0, "%FDA");
    } catch (const std::exception& e) {
        m_expectedECGs = 0;
        Warn(__LINE__, "No rhythm recording is read from '" + std::string(path) + "': " + e.what());
    }

    // Both names are read before either is set, and they share one guard, so a failure on the last
    // name also skips the first.
    GuardedField([&] {
        const std::string last = DocumentText(document, "//RestingECG/PatientDemographics/PatientLastName");
        const std::string first = DocumentText(document, "//RestingECG/PatientDemographics/PatientFirstName");
        TESSARK::Subject::SetLastName(tree, last);
        TESSARK::Subject::SetFirstName(tree, first);
    });
    GuardedField([&] { TESSARK::Subject::SetId(tree, DocumentText(document, "//RestingECG/PatientDemographics/PatientID")); });
    GuardedField([&] {
        TESSARK::Subject::SetDob(tree, DocumentText(document, "//RestingECG/PatientDemographics/DateofBirth"), "%m-%d-%Y");
    });
    GuardedField([&] {
        const std::string gender = DocumentText(document, "//RestingECG/PatientDemographics/Gender");
        if (!gender.empty())
            TESSARK::Subject::SetGender(tree, gender);
    });
    GuardedField([&] { TESSARK::Site::SetId(tree, DocumentText(document, "//RestingECG/TestDemographics/Location")); });
    GuardedField([&] {
        TESSARK::Subject::SetAge(tree, DocumentText(document, "//RestingECG/PatientDemographics/PatientAge"), "a");
    });

    // Comes after the fields above so that the ini works on a filled tree; it gets the document
    // already parsed here.
    InputPlugins::SkipOnFailure(PrevaneReaderSource, __LINE__, InputPlugins::IniNotApplied(GetPrevaneIniPath(), m_path),
                                [&] { InputPlugins::ApplySpecialInput(GetPrevaneIniPath().c_str(), document.document(), &tree); });
    // Also reached without a rhythm recording; callers learn of that from the expected count of 0.
    return true;
}

void CPrevaneDocument::LoadECGs()
{
    InputPlugins::LoadFromSameFile(*this, InputPlugins::HeaderPassOf<CGEMuseECGManager>(*this), [this] { ReadECG(); });
}

void CPrevaneDocument::ReadECG()
{
    const bool built = InputPlugins::LoadOneRecording(*this, [&] {
        // The series lies inside this document's tree, so the ECG is given a pointer into
        // m_annotatedECG and not a tree of its own.
        CSeries* series = &m_annotatedECG.component.GetOrGrow(0)->series;
        return std::make_shared<CPrevaneECG>(m_path, series, 1, m_progress);
    });
    // Without a newly built recording there is nothing to adjust, so the ini is not applied again.
    if (!built)
        return;
    InputPlugins::SkipOnFailure(PrevaneReaderSource, __LINE__, InputPlugins::IniNotApplied(GetPrevaneIniPath(), m_path), [&] {
        InputPlugins::ApplyIniInput(GetPrevaneIniPath().c_str(), m_path.c_str(), &m_annotatedECG, false);
    });
}

} // namespace ZEVO::Prevane
