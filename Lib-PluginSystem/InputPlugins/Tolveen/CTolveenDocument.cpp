/*
 * Reads one Tolveen XML recording into the document model: the header fields go into the shared
 * annotated ECG, and the waveforms are built separately on demand. Making the document with a
 * progress function reads the header at once, while the count constructor only notes how many ECGs
 * to expect. Each group of header fields is read in its own guarded block, so a bad value in one
 * group does not cost the others. The ini settings are applied after the blocks, on top of what
 * they stored. Loading the waveforms is handed to a shared helper, which gets this document, the
 * ini path and the log source.
 */
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenDocument.h"

#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenECG.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"
#include "core/CXmlDomDocument.h"
#include "core/LogLevel.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace ZEVO::Tolveen {

using InputPlugins::GetNodeText;
using InputPlugins::GetNodeTextAny;

namespace {

const char* const FormatName = "Tolveen";

// Longest recording whose end is computed: a year, in microseconds.
constexpr double MaxRecordingMicroseconds = 366.0 * 24 * 3600 * 1e6;

// One header block: an exception ends it, and the next block runs.
void Block(const std::function<void()>& read)
{
    // Nothing is logged here, so a block that wants a failure to be seen must write its own record
    // before it returns.
    try {
        read();
    } catch (...) {
    }
}

void Warn(int line, const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, TolveenReaderSource, line, message);
}

} // namespace

CTolveenDocument::CTolveenDocument(const std::string& path, ProgressFunction progress)
    : CECGDocument(FormatName, path, std::move(progress))
{
    // The zero must be set before the header is read. ReadHeader raises it to 1 only when both
    // DURATION and SAMPLE_FREQ are present, and a later reset would undo that.
    m_expectedECGs = 0;
    ReadHeader(m_path.c_str());
}

CTolveenDocument::CTolveenDocument(const std::string& path, int ecgCount)
    : CECGDocument(FormatName, path, ProgressFunction())
{
    m_expectedECGs = static_cast<std::uint16_t>(ecgCount);
}

bool CTolveenDocument::ReadHeader(const char* path)
{
    Core::CXmlDomDocument document(Core::CXmlDomDocument::ENamespaceMode::Blind);
    document.setMaxDepth(TolveenMaxDepth);
    // Loading comes before the first use of the annotated ECG, so a throw here leaves the header
    // as it was. A null path becomes an empty string, because a std::string must not be built from
    // null.
    if (!InputPlugins::LoadVendorHeader(document, path ? path : "", TolveenRecognition(), GetTolveenIniPath()))
        throw std::runtime_error("Cannot parse document: " + document.parseErrorReason());
    const Core::CXmlDomNode root = document.document();
    CAnnotatedECG& ecg = m_annotatedECG;

    Block([&] {
        std::string start;
        GetNodeTextAny(root, {"//HOLTER_ECG/@ACQUISITION_TIME", "//ECG/@ACQUISITION_TIME"}, start);
        // The start is stored before the length is looked at, so it does not depend on a usable
        // DURATION or SAMPLE_FREQ.
        TESSARK::Waveform::SetRecordingStartDateTime(ecg, start, 0, "%Y%m%d%H%M%S");
        std::string duration, frequency;
        GetNodeTextAny(root, {"//HOLTER_ECG/CHANNEL/@DURATION", "//ECG/CHANNEL/@DURATION"}, duration);
        GetNodeTextAny(root, {"//HOLTER_ECG/CHANNEL/@SAMPLE_FREQ", "//ECG/CHANNEL/@SAMPLE_FREQ"}, frequency);
        // Leaving here also keeps the expected count as it was, which is 0 for a document made
        // with a progress function.
        if (duration.empty() || frequency.empty())
            return;
        m_expectedECGs = 1;
        // What cannot be read here costs the end time only, never the recording.
        const std::optional<int> samples = InputPlugins::WholeInt(duration);
        const std::optional<double> rate = InputPlugins::WholeDouble(frequency);
        // DURATION counts samples: 5000 at a SAMPLE_FREQ of 500 gives 10,000,000 microseconds, or
        // 10 seconds. The absolute value is never negative, so -1 can only mean that one of the
        // two values was unusable.
        const double microseconds = samples && rate && *rate > 0 ? std::fabs(*samples * 1e6 / *rate) : -1.0;
        if (microseconds < 0 || microseconds > MaxRecordingMicroseconds) {
            Warn(__LINE__, "CTolveenDocument:: The recording end is not set because DURATION '" + duration +
                               "' at SAMPLE_FREQ '" + frequency + "' is not a length");
            return;
        }
        CFdaDateTime end;
        // Caught here and not left to Block, which would drop the failure without a record.
        try {
            end.DecodeDate(start);
        } catch (const std::exception& e) {
            Warn(__LINE__, "CTolveenDocument:: The recording times are not set because ACQUISITION_TIME '" + start +
                               "' is not a time: " + e.what());
            return;
        }
        // The limit checked above, about 3.2e13 microseconds, lies far inside 64 bits, so the cast
        // cannot overflow.
        end.AddMicroseconds(static_cast<std::int64_t>(microseconds));
        // The same pattern writes the text and tells the setter how to read it; the two must
        // change together.
        TESSARK::Waveform::SetRecordingEndDateTime(ecg, end.Format("%FDA"), 0, "%FDA");
    });
    // Both names share one block, so an exception while setting the last name also skips the first
    // name.
    Block([&] {
        std::string text;
        GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@LAST_NAME", "//ECG/SUBJECT/@LAST_NAME"}, text);
        TESSARK::Subject::SetLastName(ecg, text);
        GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@FIRST_NAME", "//ECG/SUBJECT/@FIRST_NAME"}, text);
        TESSARK::Subject::SetFirstName(ecg, text);
    });
    Block([&] {
        std::string age, unit;
        GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@AGE", "//ECG/@AGE"}, age);
        GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@AGE_UNITS", "//ECG/@AGE_UNITS"}, unit);
        TESSARK::Subject::SetAge(ecg, age, unit);
    });
    Block([&] {
        std::string text;
        GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@ID", "//ECG/SUBJECT/@ID"}, text);
        TESSARK::Subject::SetId(ecg, text);
    });
    Block([&] {
        std::string text;
        GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@DOB_EX", "//HOLTER_ECG/PATIENT/@DOB", "//ECG/SUBJECT/@DOB"},
                       text);
        TESSARK::Subject::SetDob(ecg, text, "%Y%m%d");
    });
    Block([&] {
        std::string text;
        // The gender is set only when the lookup succeeds, whereas the other blocks pass their
        // text on without looking at the result.
        if (GetNodeTextAny(root, {"//HOLTER_ECG/PATIENT/@SEX", "//ECG/SUBJECT/@GENDER"}, text))
            TESSARK::Subject::SetGender(ecg, text);
    });
    Block([&] {
        std::string text;
        GetNodeTextAny(root, {"//ECG/SITE/@ID"}, text);
        TESSARK::Site::SetId(ecg, text);
    });
    Block([&] {
        std::string text;
        GetNodeText(root, "//ECG/@ROOM", text);
        TESSARK::Site::SetRoomNumber(ecg, text);
    });
    InputPlugins::SkipOnFailure(TolveenReaderSource, __LINE__, InputPlugins::IniNotApplied(GetTolveenIniPath(), m_path),
                                [&] { InputPlugins::ApplySpecialInput(GetTolveenIniPath().c_str(), root, &m_annotatedECG); });
    // Failure to load is reported by an exception, so the result is true whenever the method
    // returns.
    return true;
}

void CTolveenDocument::LoadECGs()
{
    // The file holds one recording: it is built once, also for a stub that expects more.
    InputPlugins::LoadOneVendorECG<CTolveenECG, CTolveenECGManager>(*this, GetTolveenIniPath(), TolveenReaderSource);
}

} // namespace ZEVO::Tolveen
