/*
 * Runs an ECG through the outside Glasgow library and turns the result into statements, a summary
 * and a report. The constructors load the statement dictionary and fill the input records with
 * defaults; Analyse then checks the leads, writes patient and signal data over those defaults,
 * calls the library's functions in a fixed order and translates the returned codes. The accessors
 * start the analysis themselves while their own result is still empty. All blocks the library sees
 * live in one Records object, which also returns the memory the library allocated.
 */
#include "signalprocessing/CGLASGOWFiducials.h"

#include "core/DebugTrace.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "signalprocessing/GlasgowPatient.h"
#include "signalprocessing/Resampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace ZEVO::Fiducials {

using namespace Glasgow;

// The input and result records with every block they point to, owned here. Blocks are value members
// so they are zero-filled and released with the object; only the library's own allocations (the three
// pointers of the library block) go back through the library, which the records hold loaded for that.
struct CGLASGOWFiducials::Records
{
    // Copying the binding loads the library once more, so this hold on it does not depend on the
    // binding the copy was made from.
    explicit Records(const CGLASGOWDLL& library) : dll(library) {}
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() { ReleaseLibraryMemory(); }

    // Pointers are nulled after release, so a second call, such as the destructor's after
    // PresetRecords, frees nothing twice.
    void ReleaseLibraryMemory()
    {
        for (void*& memory : library.allocated) {
            dll.Release(memory);
            memory = nullptr;
        }
    }

    // Members are destroyed after the destructor's body, so the library is still loaded while its
    // memory is given back.
    CGLASGOWDLL dll;
    InputRecord input{};
    // Raw bytes addressed by offset. The Put and Get helpers copy with memcpy because a byte array
    // promises no alignment for wider integers; values are stored in the machine's own byte order.
    std::array<unsigned char, HeaderSize> header{};
    std::array<unsigned char, 12> block12{};
    LibraryBlock library{};
    // Points into leadBuffers for the twelve standard leads; slots beyond those stay null.
    std::array<std::int16_t*, LeadSlots> leadPointers{};
    std::array<std::array<std::int16_t, SamplesPerLead>, StandardLeads> leadBuffers{};
    ResultRecord result{};

    void PutInt16(std::size_t offset, std::int16_t value) { std::memcpy(&header[offset], &value, sizeof value); }
    void PutInt32(std::size_t offset, std::int32_t value) { std::memcpy(&header[offset], &value, sizeof value); }
    // At most maxChars characters; the rest of the field stays NUL.
    void PutText(std::size_t offset, const std::string& text, std::size_t maxChars)
    {
        std::memcpy(&header[offset], text.data(), std::min(text.size(), maxChars));
    }
    std::int16_t GetInt16(std::size_t offset) const
    {
        std::int16_t value;
        std::memcpy(&value, &header[offset], sizeof value);
        return value;
    }
};

namespace {

// Shared by the missing-input check in Analyse and by DoAnalysis for any exception.
constexpr const char* UnexpectedErrorText =
    "Problem running the algorithm for automatic interpretations!\nContact ZEVO for further informations.";

void Debug(const std::string& line)
{
    Core::OutputDebugText(line + "\n");
}

} // namespace

CGLASGOWFiducials::CGLASGOWFiducials(CECG* ecg, CAnnotatedECG& annotatedECG)
    : m_ecg(ecg)
    , m_annotatedECG(&annotatedECG)
    , m_records(std::make_shared<Records>(m_dll))
{
    LoadDictionary();
    PresetRecords();
}

CGLASGOWFiducials::CGLASGOWFiducials(CECG* ecg, CAnnotatedECG& annotatedECG, const std::string& libraryPath)
    : m_dll(libraryPath)
    , m_ecg(ecg)
    , m_annotatedECG(&annotatedECG)
    , m_records(std::make_shared<Records>(m_dll))
{
    LoadDictionary();
    PresetRecords();
}

CGLASGOWFiducials::~CGLASGOWFiducials() = default;

// A missing dictionary file is normal and passes silently. One that exists but fails to load
// leaves a warning in the debug output, and the analysis can still go on.
void CGLASGOWFiducials::LoadDictionary()
{
    const std::string path = m_dll.GetFolder() + "/" + CGlasgowDictionary::FileName;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return;
    std::string reason;
    if (!m_dictionary.LoadFile(path, reason))
        Debug("Warning: " + reason + "; the built-in statement dictionary is used");
}

void CGLASGOWFiducials::PresetRecords()
{
    Records& r = *m_records;
    // Must come before the library block is cleared below, which would otherwise lose the only
    // pointers to that memory.
    r.ReleaseLibraryMemory();
    r.input = InputRecord{};
    r.header.fill(0);
    r.block12.fill(0);
    r.library = LibraryBlock{};
    r.leadPointers.fill(nullptr);
    for (auto& buffer : r.leadBuffers)
        buffer.fill(0);
    r.result = ResultRecord{};

    // Clearing the input record also wiped its links to the other blocks, so they are set again
    // here.
    r.input.header = r.header.data();
    r.input.block12 = r.block12.data();
    r.input.library = &r.library;
    r.input.leads = r.leadPointers.data();
    for (int i = 0; i < StandardLeads; ++i)
        r.leadPointers[i] = r.leadBuffers[i].data();

    // Header defaults by byte offset. Analyse later writes the names at 41 and 64 and replaces,
    // where it has data, the values at 87, 96 to 102, 122 and 130; the rest reaches the library as
    // set here. The text limits leave a NUL before the next field: 166 + 18 = 184, and the next
    // text starts at 185.
    r.header[0] = 'P';
    r.header[1] = 'K';
    r.header[2] = 23;
    r.header[3] = 12;
    r.PutInt16(4, static_cast<std::int16_t>(HeaderSize));
    r.header[10] = 1;
    r.header[11] = 1;
    r.PutInt16(12, 1999);
    r.header[14] = 12;
    r.PutInt16(18, 5);
    r.PutText(87, "00000000", 8);
    r.header[96] = ' ';
    r.header[97] = ' ';
    r.PutInt16(98, -1);
    r.PutInt16(100, -1);
    r.PutInt16(102, -1);
    r.PutInt16(120, SampleRate);
    r.PutInt16(130, 12);
    r.PutInt16(156, 1);
    r.PutInt32(160, SamplesPerLead);
    r.PutInt16(164, -1);
    r.PutText(166, "YYMMDDHHMMSSRANDOM", 18);
    r.PutText(185, "11990101", 8);
    r.PutText(194, "120000", 6);
    r.PutText(201, "BD", 5);
    r.PutText(207, "GRI LAB", 10);
    r.PutText(218, "GRI", 10);
    r.PutText(229, "v24.1", 25);
    r.header[255] = 'I';
    r.PutInt16(256, 50);
    r.PutInt16(258, 100);
}

// Returns the code it is given, so a check can store its message and leave in one statement.
int CGLASGOWFiducials::Fail(int result, const std::string& error)
{
    m_error = error;
    return result;
}

// No exception leaves this method: whatever is thrown inside Analyse becomes the UnexpectedError
// code with the general text.
int CGLASGOWFiducials::DoAnalysis()
{
    m_error.clear();
    try {
        return Analyse();
    } catch (...) {
        return Fail(UnexpectedError, UnexpectedErrorText);
    }
}

int CGLASGOWFiducials::Analyse()
{
    if (!m_ecg || !m_annotatedECG)
        return Fail(UnexpectedError, UnexpectedErrorText);
    Records& r = *m_records;
    const CECG& ecg = *m_ecg;

    // The present standard leads, in the order I, II, III, aVR, aVL, aVF, V1 .. V6.
    std::vector<const CDataChannel<short>*> present;
    // Bit k stands for the k-th standard lead. With only I, II and V1 present (k = 0, 1 and 6) the
    // mask is 1 + 2 + 64 = 67, while their samples fill buffers 0, 1 and 2.
    std::int16_t leadMask = 0;
    std::size_t largest = 0;
    for (int k = 0; k < StandardLeads; ++k) {
        const auto code = static_cast<LeadSpecification::LEAD_SPECIFICATION>(LeadSpecification::I + k);
        const CDataChannel<short>* channel = ecg.FindChannel(code);
        if (!channel)
            continue;
        if (channel->m_startOffset != 0) {
            Debug("Lead " + std::to_string(static_cast<int>(code)) + " has a StartSkew != 0");
            return Fail(StartOffset, "All Leads must have zero initial offset!\nAutomatic interpretations not "
                                     "computed for this ECG.");
        }
        leadMask = static_cast<std::int16_t>(leadMask | (1 << k));
        largest = std::max(largest, channel->m_samples.size());
        present.push_back(channel);
    }
    // Counts all channels of the ECG, not just the standard leads gathered above.
    r.PutInt16(130, static_cast<std::int16_t>(ecg.size()));

    // The reference length comes from the standard leads alone, but every channel has to match it,
    // so an additional channel of another length also stops the analysis.
    for (const auto& channel : ecg) {
        if (channel && channel->m_samples.size() != largest) {
            Debug("Lead " + channel->m_lead.m_label + " has size " + std::to_string(channel->m_samples.size()) +
                  " != " + std::to_string(largest));
            return Fail(UnequalLength, "All Leads must have same length!\nAutomatic interpretations not computed "
                                       "for this ECG.");
        }
    }

    const std::uint32_t rate = ecg.GetSampleRate();
    // The added one lets a recording that is a single sample short pass: at 500 Hz, 4999 samples
    // give 5000 / 500 = 10.0 s, while 4998 give 9.998 s and are refused.
    if (static_cast<double>(largest + 1) / rate < 10.0) {
        Debug("Ignoring ECG because length is < 10s");
        return Fail(TooShort, "At least 10 seconds of waveform are required for the computation of the automatic "
                              "interpretations!\nAutomatic interpretations not computed for this ECG.");
    }

    // Patient data.
    CAnnotatedECG& annotated = *m_annotatedECG;
    const GlasgowPatient patient = ReadGlasgowPatient(annotated);
    r.PutText(64, patient.givenName, 22);
    r.PutText(41, patient.familyName, 22);
    // An empty birth date copies nothing and keeps the preset zeros.
    r.PutText(87, patient.birthDate, 8);
    // 'U' leaves the preset blank in place, here and for the race.
    if (patient.sex != 'U')
        r.header[96] = static_cast<unsigned char>(patient.sex);
    if (patient.race != 'U')
        r.header[97] = static_cast<unsigned char>(patient.race);
    // A negative age keeps the preset -1 in all three fields. Otherwise the days are split with
    // mean year and month lengths, truncating each time: 10000 days give 27 years (9861 days),
    // then 139 days give 4 months (121 days) and 18 days.
    if (patient.ageDays >= 0) {
        const long days = patient.ageDays;
        const long years = static_cast<long>(days / 365.25);
        const long afterYears = days - static_cast<long>(years * 365.25);
        const long months = static_cast<long>(afterYears / 30.4);
        const long rest = afterYears - static_cast<long>(months * 30.4);
        r.PutInt16(98, static_cast<std::int16_t>(years));
        r.PutInt16(100, static_cast<std::int16_t>(months));
        r.PutInt16(102, static_cast<std::int16_t>(rest));
    }

    // Lead data: buffer i holds the i-th present lead, 5000 samples at 500 Hz.
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::vector<short> samples = rate == SampleRate
                                               ? present[i]->m_samples
                                               : SignalAnalysis::InterpolateLead(present[i]->m_samples, rate, SampleRate);
        auto& buffer = r.leadBuffers[i];
        // Longer recordings are cut to their first 5000 samples. Shorter ones are continued with
        // their last value, which avoids a step down to zero at the end; an empty lead has no last
        // value and stays all zero.
        const std::size_t copied = std::min<std::size_t>(samples.size(), SamplesPerLead);
        std::copy_n(samples.begin(), copied, buffer.begin());
        if (copied > 0)
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), samples[copied - 1]);
    }

    r.input.leadMask = leadMask;
    // One entry per lead slot. The ECG has a single resolution, so the twelve standard entries are
    // equal and the others stay 0.
    std::array<std::int16_t, LeadSlots> resolutions{};
    const std::uint16_t resolution = ecg.GetResolution();
    for (int k = 0; k < StandardLeads; ++k)
        resolutions[k] = static_cast<std::int16_t>(resolution);

    // The library works on the lead buffers in place, so the order of these calls matters: scaling
    // comes first, then the noise check, then the enhancement, and the analysis reads what they
    // leave behind.
    m_dll.m_pGRIScaleLeadDatad(r.input.leads, r.input.leadMask, SamplesPerLead, resolutions.data(), 200);
    r.input.flags |= NoisyLeadCheckFlag;
    m_dll.m_pGRINoisyLeadCheckd(&r.input);
    // Passed by address, so the call can change it; the value it holds afterwards goes into the
    // header before the analysis.
    std::int16_t enhanced = 200;
    m_dll.m_pGRIEnhanceLSBd(r.input.leads, r.input.leadMask, SamplesPerLead, &enhanced);
    r.PutInt16(122, enhanced);

    if (r.library.state == 0) {
        if (r.input.leadINoisy != 0)
            r.input.leadMask = static_cast<std::int16_t>(r.input.leadMask & ~1);
        if (r.input.leadIINoisy != 0)
            r.input.leadMask = static_cast<std::int16_t>(r.input.leadMask & ~2);
    }

    // A nonzero return ends here, before any statement, summary or report is written.
    const int analysed = m_dll.m_pGriAnalysed(&r.input, &r.result);
    if (analysed != 0)
        return Fail(LibraryRefused, "Problem running the algorithm for automatic interpretations!\nm_pGriAnalysed "
                                    "returned " +
                                        std::to_string(analysed) + "\nContact ZEVO for further informations.");

    // Without a statement block or code array the count becomes 0, as it does for a negative
    // count, so the loop never reads through a null pointer.
    const StatementCode* codes = r.result.statements ? r.result.statements->codes : nullptr;
    const int count = codes ? std::max<int>(r.result.statements->count, 0) : 0;
    int severity = 0;
    for (int i = 0; i < count; ++i) {
        std::string text;
        // Codes the dictionary does not know add neither text nor severity.
        const CGlasgowDictionary::Row* row = m_dictionary.FindText(CGlasgowDictionary::Short, codes[i], text);
        if (!row)
            continue;
        const bool continuation = CGlasgowDictionary::IsContinuation(row->text);
        if (continuation && !m_statements.empty()) {
            m_statements.back() += text;
        } else if (continuation) {
            // Nothing to extend: the rest stands as a statement of its own.
            m_statements.push_back(text.substr(text.find_first_not_of(" \t")));
        } else {
            m_statements.push_back(text);
        }
        // The highest severity of all recognised rows, continuations included, selects the
        // summary.
        severity = std::max<int>(severity, row->severity);
    }
    // Summary texts are looked up in the same dictionary, with the severity shifted by 8: severity
    // 0 reads entry 8, severity 3 entry 11. Without such a row the summary keeps its value.
    if (const auto* row = m_dictionary.Find(CGlasgowDictionary::Short, 14, 1, severity + 8))
        m_summary = row->text;

    // A null version is printed as an empty text, since a stream must not be given a null
    // character pointer.
    const char* version = m_dll.m_pGriVersiond();
    std::ostringstream text;
    PrintReport(text, version ? version : "", codes, count, r.result.matrix, CGlasgowDictionary::Short);
    m_report = text.str();
    return Success;
}

// An empty list counts as not analysed yet, so a failed run is tried again at the next call. The
// result code is dropped here; the message remains in m_error. Statements are separated by CR LF,
// and a blank line precedes the summary even when there are none.
std::string CGLASGOWFiducials::Statements()
{
    if (m_statements.empty())
        DoAnalysis();
    std::string text;
    for (std::size_t i = 0; i < m_statements.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + m_statements[i];
    return text + "\r\n\r\n" + m_summary;
}

std::string CGLASGOWFiducials::Summary()
{
    if (m_summary.empty())
        DoAnalysis();
    return m_summary;
}

std::string CGLASGOWFiducials::Report()
{
    if (m_report.empty())
        DoAnalysis();
    return m_report;
}

// Adds one container with the statements as its children in their order, followed by the summary.
// False is returned only for a null set, so true does not mean that the analysis succeeded.
bool CGLASGOWFiducials::GetAnnotations(CECGAnnotationSet* annotationSet)
{
    if (!annotationSet)
        return false;
    // A failed analysis still gives the container and the summary as they stand.
    if (m_statements.empty())
        DoAnalysis();
    CECGAnnotation* container =
        annotationSet->AddAnnotation(CAnnotationID(AnnotationMode::CONTAINER, "Interpretations"));
    for (const std::string& statement : m_statements)
        annotationSet->AddAnnotation(AnnotationType::INTERPRETATION_STATEMENT, container)->m_text = statement;
    annotationSet->AddAnnotation(AnnotationType::INTERPRETATION_SUMMARY, container)->m_text = m_summary;
    return true;
}

// Empty text counts as blank too, since the search finds nothing in it.
int CGLASGOWFiducials::IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? 1 : 0;
}

std::size_t CGLASGOWFiducials::GetNumDictionaryEntries(int dictType) const
{
    return m_dictionary.Size(dictType);
}

} // namespace ZEVO::Fiducials
