/*
 * Turns the device's findings into annotations, in three passes over two sets. ReadInterpretation
 * fills the rhythm ECG's set with texts. ReadBeatFiducials puts points with a lead into the
 * median's set, and ReadGlobalFiducials then derives points without a lead from them, so it has to
 * run after the last beat. The document version selects the element names and, for the beats, also
 * the way positions are calculated.
 */
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryInterpretation.h"

#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/SeriesElements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ZEVO::Vandry {

namespace {

using AnnotationType::ANNOTATION_TYPE;

// A non-empty text as a 16-bit integer; std::runtime_error for anything else.
std::int16_t Int16Of(const std::string& text)
{
    // The range is checked before the narrowing cast: 40000 is refused, where the cast alone would
    // give -25536.
    const std::optional<int> value = InputPlugins::WholeInt(text);
    if (!value || *value < std::numeric_limits<std::int16_t>::min() || *value > std::numeric_limits<std::int16_t>::max())
        throw std::runtime_error("bad cast: '" + text + "' is not a 16-bit number");
    return static_cast<std::int16_t>(*value);
}

// Milliseconds to whole samples at rate.
float Samples(int milliseconds, std::uint32_t rate)
{
    // Dividing by a float keeps the fraction until the end, and the result is then cut, not
    // rounded: 163 ms at 500 Hz is 81.5 and gives sample 81.
    return std::trunc(milliseconds / 1000.0f * static_cast<float>(rate));
}

// A null lead makes a global point: the annotation is left without a lead. Per-beat and global
// points share group 1, so the lead is what tells them apart.
CECGAnnotation* AddPoint(CECGAnnotationSet& set, ANNOTATION_TYPE code, float position, const CLeadID* lead)
{
    CECGAnnotation* annotation = set.AddAnnotation(code);
    if (lead)
        annotation->SetLead(*lead);
    annotation->x1 = position;
    annotation->m_group = 1;
    return annotation;
}

} // namespace

void ReadInterpretation(const Core::CXmlDomNode& d, CECGAnnotationSet& set, const std::string& version)
{
    std::string activity = TextOf(d, "//restingecgdata/interpretations/interpretation/@date") +
                           TextOf(d, "//restingecgdata/interpretations/interpretation/@time");
    if (!activity.empty()) {
        // Leaves the digits run together: date "2010-03-04" and time "10:20:30" become
        // "20100304102030".
        std::erase_if(activity, [](char c) { return c == '.' || c == '-' || c == '\\' || c == '/' || c == ':'; });
        set.m_annotationSet->activityTime.value = activity;
    }
    // Both containers are added even if the file has nothing to put in them.
    CECGAnnotation* measurements = set.AddAnnotation(AnnotationMode::CONTAINER, "Measurements");
    CECGAnnotation* interpretations = set.AddAnnotation(AnnotationMode::CONTAINER, "Interpretations");

    struct Measurement {
        ANNOTATION_TYPE code;
        const char* v103;
        const char* v104;
    };
    // Element names per version. A null name means the version has no such measurement, so RR is
    // skipped for 1.03.
    static const Measurement Measurements[] = {
        {AnnotationType::HR, "heartrate", "heartrate"}, {AnnotationType::RR, nullptr, "rrint"},
        {AnnotationType::PR, "meanprint", "print"},     {AnnotationType::QRS, "meanqrsdur", "qrsdur"},
        {AnnotationType::QT, "meanqtint", "qtint"},     {AnnotationType::QTCB, "meanqtc", "qtcb"},
    };
    // Any other version gets no measurements, but its statements are still read below.
    const bool v103 = version == "1.03";
    const bool v104 = version == "1.04";
    if (v103 || v104) {
        const std::string path = v103 ? "//restingecgdata/interpretations/interpretation/interpretationmeasurements/"
                                      : "//restingecgdata/interpretations/interpretation/globalmeasurements/";
        for (const Measurement& m : Measurements) {
            const char* element = v103 ? m.v103 : m.v104;
            if (!element)
                continue;
            const std::string text = TextOf(d, (path + element).c_str());
            if (!text.empty())
                set.AddAnnotation(m.code, measurements)->m_text = text;
        }
    }
    // A missing part leaves its place empty and the punctuation stays, so the text ends in a comma
    // and a blank even without a right statement: "(SR) Sinus rhythm, , ".
    for (const Core::CXmlDomNode& statement : d.selectNodes("//restingecgdata/interpretations/interpretation/statement")) {
        const std::string text = "(" + TextOf(statement, "./statementcode") + ") " + TextOf(statement, "./leftstatement") +
                                 ", " + TextOf(statement, "./rightstatement") + ", ";
        set.AddAnnotation(AnnotationType::INTERPRETATION_STATEMENT, interpretations)->m_text = text;
    }
}

void ReadBeatFiducials(CECGAnnotationSet& set, const Core::CXmlDomNode& repbeat, const std::string& leadName,
                       const std::string& version, const CECG& rhythm)
{
    const CLeadID lead = VandryLead(leadName);
    // Version 1.03 gives each point as an attribute of its own, and the number becomes the
    // position unchanged, without the rhythm's sample rate.
    if (version == "1.03") {
        static const std::pair<const char*, ANNOTATION_TYPE> Points[] = {
            {"./@pend", AnnotationType::P_OFFSET},   {"./@ponset", AnnotationType::P_ONSET},
            {"./@qend", AnnotationType::S_OFFSET},   {"./@qonset", AnnotationType::Q_ONSET},
            {"./@tend", AnnotationType::T_OFFSET},   {"./@tonset", AnnotationType::T_ONSET},
        };
        for (const auto& point : Points)
            Guarded([&] {
                const std::string text = TextOf(repbeat, point.first);
                // The text is converted before AddPoint is entered, so a bad number throws without
                // leaving a half-filled annotation in the set.
                if (!text.empty())
                    AddPoint(set, point.second, Int16Of(text), &lead);
            });
        return;
    }
    // Version 1.04 gives mostly durations, which are chained from the Q onset. At 500 Hz, qonset
    // 200 gives sample 100, print 160 puts the P onset at 100 - 80 = 20, qrsdur 90 the S offset at
    // 145, qtint 400 the T offset at 300, and pdur 100 the P offset at 20 + 50 = 70.
    if (version != "1.04")
        return;
    // Milliseconds of one child element in samples at the rhythm rate of the beat's lead.
    const auto position = [&](const char* xpath) -> std::optional<float> {
        const std::string text = TextOf(repbeat, xpath);
        if (text.empty())
            return std::nullopt;
        const std::int16_t value = Int16Of(text);
        return Samples(value, rhythm.GetSampleRate(&lead));
    };
    // Zero stands for "not known". The steps below share these two values, so the Q onset must be
    // read first and the P onset before the P offset.
    float q = 0;
    float pOnset = 0;
    Guarded([&] {
        if (const auto p = position("./qonset")) {
            q = *p;
            AddPoint(set, AnnotationType::Q_ONSET, q, &lead);
        }
    });
    Guarded([&] {
        // Without a Q onset above 0 there is nothing to count back from; P onset, S offset and T
        // offset are then left out.
        if (const auto pr = position("./print"); pr && q > 0) {
            pOnset = q - *pr;
            AddPoint(set, AnnotationType::P_ONSET, pOnset, &lead);
        }
    });
    Guarded([&] {
        if (const auto qrs = position("./qrsdur"); qrs && q > 0)
            AddPoint(set, AnnotationType::S_OFFSET, q + *qrs, &lead);
    });
    Guarded([&] {
        if (const auto qt = position("./qtint"); qt && q > 0)
            AddPoint(set, AnnotationType::T_OFFSET, q + *qt, &lead);
    });
    Guarded([&] {
        // Needs a P onset above sample 0, hence also a Q onset.
        if (const auto pdur = position("./pdur"); pdur && pOnset > 0)
            AddPoint(set, AnnotationType::P_OFFSET, pOnset + *pdur, &lead);
    });
    Guarded([&] {
        // The T onset is a position in its own right and does not depend on the Q onset.
        if (const auto t = position("./tonset"))
            AddPoint(set, AnnotationType::T_ONSET, *t, &lead);
    });
}

void ReadGlobalFiducials(CECGAnnotationSet& set, const Core::CXmlDomNode& d, const std::string& version,
                         const CECG& rhythm)
{
    std::vector<float> onsets;
    // Collected before the global Q onset is added below, which would otherwise count as one more
    // beat.
    for (const auto& annotation : set.GetAnnotationsById(CAnnotationID(AnnotationType::Q_ONSET)))
        onsets.push_back(annotation->x1);
    if (onsets.empty())
        return;
    std::sort(onsets.begin(), onsets.end());
    const std::size_t middle = onsets.size() / 2;
    // An even count takes the mean of the two middle values, and the next line rounds to a whole
    // sample: onsets 98, 100, 101 and 103 give 100.5 and then 101.
    const float median = onsets.size() % 2 ? onsets[middle] : (onsets[middle - 1] + onsets[middle]) / 2;
    const float q = std::trunc(median + 0.5f);
    AddPoint(set, AnnotationType::Q_ONSET, q, nullptr);

    // Tested only after the Q onset is added, so a file of another version still gets that one
    // global point.
    const bool v103 = version == "1.03";
    if (!v103 && version != "1.04")
        return;
    const char* qt = v103 ? "//restingecgdata/interpretations/interpretation/interpretationmeasurements/meanqtint"
                          : "//restingecgdata/interpretations/interpretation/globalmeasurements/qtint";
    const char* pr = v103 ? "//restingecgdata/interpretations/interpretation/interpretationmeasurements/meanprint"
                          : "//restingecgdata/interpretations/interpretation/globalmeasurements/print";
    const char* qrs = v103 ? "//restingecgdata/interpretations/interpretation/interpretationmeasurements/meanqrsdur"
                           : "//restingecgdata/interpretations/interpretation/globalmeasurements/qrsdur";
    // Both versions are converted from milliseconds here, unlike the beats' 1.03 attributes, and
    // at the rhythm ECG's rate without naming a lead. With q at 101, a QT of 400 ms at 500 Hz puts
    // the T offset at 301.
    const auto samples = [&](const char* xpath) -> std::optional<float> {
        const std::string text = TextOf(d, xpath);
        if (text.empty())
            return std::nullopt;
        return Samples(Int16Of(text), rhythm.GetSampleRate());
    };
    // Guarded one by one, so an unreadable QT still leaves the P onset and the S offset.
    Guarded([&] {
        if (const auto v = samples(qt))
            AddPoint(set, AnnotationType::T_OFFSET, q + *v, nullptr);
    });
    Guarded([&] {
        if (const auto v = samples(pr))
            AddPoint(set, AnnotationType::P_ONSET, q - *v, nullptr);
    });
    Guarded([&] {
        if (const auto v = samples(qrs))
            AddPoint(set, AnnotationType::S_OFFSET, q + *v, nullptr);
    });
}

} // namespace ZEVO::Vandry
