/*
 * Turns the texts of a MUSE tree into annotations. Measurements, statements, questions and
 * calipers hang under containers of their own, while the median's heart rate and markers go
 * straight into the set. For measurements, markers and the RR interval an empty text means that
 * the file gives no value, and no annotation is made. Caliper and median markers share the Markers
 * table but differ on bad numbers: the calipers take what atoi makes of them, the median drops the
 * marker with a warning.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneAnnotations.h"

#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"

#include <cstdlib>
#include <string>

namespace ZEVO::Prevane {

namespace {

using InputPlugins::GetNodeText;
using Core::CXmlDomNode;

constexpr const char* Degree = "\xC2\xB0"; // the degree sign, UTF-8

const AnnotationType::ANNOTATION_TYPE P_ONSET = static_cast<AnnotationType::ANNOTATION_TYPE>(0);
const AnnotationType::ANNOTATION_TYPE P_OFFSET = static_cast<AnnotationType::ANNOTATION_TYPE>(1);
const AnnotationType::ANNOTATION_TYPE Q_ONSET = static_cast<AnnotationType::ANNOTATION_TYPE>(2);
const AnnotationType::ANNOTATION_TYPE S_OFFSET = static_cast<AnnotationType::ANNOTATION_TYPE>(7);
const AnnotationType::ANNOTATION_TYPE T_OFFSET = static_cast<AnnotationType::ANNOTATION_TYPE>(9);
const AnnotationType::ANNOTATION_TYPE STATEMENT = static_cast<AnnotationType::ANNOTATION_TYPE>(50);

// MUSE fiducial elements and the annotation types they become.
const std::pair<const char*, AnnotationType::ANNOTATION_TYPE> Markers[] = {
    {"POnset", P_ONSET}, {"POffset", P_OFFSET}, {"QOnset", Q_ONSET}, {"QOffset", S_OFFSET}, {"TOffset", T_OFFSET},
};

std::string AnnotationText(const CXmlDomNode& node, const std::string& xpath)
{
    std::string text;
    GetNodeText(node, xpath.c_str(), text);
    return text;
}

} // namespace

// The container is added before any value is known, so it stands even when the file gives no
// measurement. The suffix is joined to the text as it is, without a check that the text is a
// number: 72 becomes "72 bpm".
void AddRhythmMeasurements(const CXmlDomNode& document, CECGAnnotationSet& set)
{
    const struct
    {
        const char* element;
        int type;
        const char* suffix;
    } rows[] = {
        {"VentricularRate", 38, " bpm"}, {"PRInterval", 42, " ms"}, {"QRSDuration", 43, " ms"},
        {"QTInterval", 44, " ms"},       {"QTCorrected", 45, " ms"}, {"QTcFrederica", 46, " ms"},
        {"PAxis", 47, Degree},           {"RAxis", 48, Degree},     {"TAxis", 49, Degree},
    };
    CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Measurements");
    for (const auto& row : rows) {
        const std::string value = AnnotationText(document, std::string("//RestingECG/RestingECGMeasurements/") + row.element);
        if (value.empty())
            continue;
        CECGAnnotation* annotation = set.AddAnnotation(static_cast<AnnotationType::ANNOTATION_TYPE>(row.type), container);
        annotation->m_text = value + row.suffix;
    }
}

void AddInterpretation(const CXmlDomNode& root, CECGAnnotationSet& set)
{
    // Only a Diagnosis whose Modality is RESTING counts. Returning early when it has no statements
    // keeps an empty container out of the set.
    const auto statements = root.selectNodes("Diagnosis[Modality='RESTING']/DiagnosisStatement");
    if (statements.length() == 0)
        return;
    CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Interpretation");
    for (const auto& statement : statements)
        set.AddAnnotation(STATEMENT, container)->m_text = AnnotationText(statement, "./StmtText");
}

void AddExtraQuestions(const CXmlDomNode& root, CECGAnnotationSet& set)
{
    const auto questions = root.selectNodes("ExtraQuestions/ExtraQuestion");
    if (questions.length() == 0)
        return;
    CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Extra Questions");
    for (const auto& question : questions) {
        const std::string label = AnnotationText(question, "./Question");
        // An answer without its question has no name to be shown under: only it is left out.
        if (label.empty()) {
            Warn(__LINE__, "An extra question without its question text was left out");
            continue;
        }
        set.AddAnnotation(AnnotationMode::INTERPRETATION, label, container)->m_text = AnnotationText(question, "./Answer");
    }
}

void AddCalipers(const CXmlDomNode& root, CECGAnnotationSet& set)
{
    const auto intervals = root.selectNodes("IntervalMeasurements/MeasuredInterval");
    if (intervals.length() == 0)
        return;
    CECGAnnotation* calipers = set.AddAnnotation(AnnotationMode::CONTAINER, "Calipers");
    for (const auto& interval : intervals) {
        const std::string number = AnnotationText(interval, "./IntervalMeasurementBeatNumber");
        // The beat number is raised by one to form the group, so 3 gives group 4. A number that
        // does not convert gives group 0, and the beat still gets its container and markers.
        int beat = 0;
        try {
            beat = WholeInt(number, "IntervalMeasurementBeatNumber") + 1;
        } catch (const std::exception&) {
            beat = 0;
        }
        CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Beat " + number, calipers);
        const std::string offsetText = AnnotationText(interval, "./IntervalMeasurementBeatOffset");
        // Marker positions are relative to the beat offset, so without it neither the markers nor
        // the RR interval are added; the container made above stays, empty.
        if (offsetText.empty())
            continue;
        // long long makes the sum with a marker run in 64 bits, where two large int values could
        // overflow. P onset 12 with offset 250 gives x1 = 262, with offset -4 it gives 8.
        const long long offset = std::atoi(offsetText.c_str());
        const CLeadID lead = LeadFromText(AnnotationText(interval, "./IntervalMeasurementLeadID"));
        for (const auto& [element, type] : Markers) {
            const std::string value = AnnotationText(interval, std::string("./IntervalMeasurement") + element);
            if (value.empty())
                continue;
            CECGAnnotation* marker = set.AddAnnotation(type, container);
            marker->x1 = static_cast<float>(std::atoi(value.c_str()) + offset);
            marker->SetLead(lead);
            marker->m_group = beat;
        }
        const std::string rr = AnnotationText(interval, "./IntervalMeasurementRRInterval");
        if (!rr.empty()) {
            // The RR interval is a duration, not a position, so the offset is not added to it; its
            // group is left as AddAnnotation gives it.
            CECGAnnotation* annotation = set.AddAnnotation(AnnotationMode::NUMERIC, "RR", container);
            annotation->m_text = rr + " ms";
            annotation->SetLead(lead);
        }
    }
}

void AddMedianHeartRate(const CXmlDomNode& document, CECGAnnotationSet& set)
{
    const std::string rate = AnnotationText(document, "//RestingECG/RestingECGMeasurements/VentricularRate");
    if (!rate.empty())
        set.AddAnnotation(AnnotationMode::NUMERIC, "HR")->m_text = rate + " bpm";
}

void AddMedianMarkers(const CXmlDomNode& document, CECGAnnotationSet& set)
{
    for (const auto& [element, type] : Markers) {
        const std::string value = AnnotationText(document, std::string("//RestingECG/RestingECGMeasurements/") + element);
        if (value.empty())
            continue;
        // A marker that is not a whole number costs only that marker.
        try {
            // Converting before AddAnnotation means that a value such as 22.5 throws while the set
            // is still unchanged, so no marker without a position remains.
            const int onset = WholeInt(value, element);
            CECGAnnotation* marker = set.AddAnnotation(type);
            marker->x1 = static_cast<float>(onset);
            marker->m_group = 1;
        } catch (const std::exception& e) {
            Warn(__LINE__, std::string("Median marker left out: ") + e.what());
        }
    }
}

} // namespace ZEVO::Prevane
