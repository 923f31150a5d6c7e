#pragma once

#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <memory>
#include <string>
#include <vector>

namespace ZEVO::Fenwary::Test {

// One recording of a test document: header times ("%FDA" form, empty for none), identifier,
// how many annotation sets and medians its ECG gets when loaded, and how many beats each set
// holds (a QRS complex every 0.8 s; every beatsWithPeak-th one holds its R peak as a child, and
// the wave boundaries P onset, P offset, ... after it, wavesPerBeat children in all).
struct SeriesSpec
{
    std::string m_start;
    std::string m_end;
    std::string m_id;
    int m_sets = 0;
    int m_medians = 0;
    int m_beats = 0;
    int m_beatsWithPeak = 0;
    int m_wavesPerBeat = 1;
};

// A document with the header fields the study tree groups by; empty fields stay unset. Its
// ECGs (one lead II at 500 Hz, 200 units per mV, each) are made by LoadECGs, which counts its
// calls.
class CTestDocument : public ZEVO::CECGDocument
{
public:
    CTestDocument(const std::string& path, const std::string& trial, const std::string& site,
                  const std::string& subject, const std::string& visit,
                  std::vector<SeriesSpec> series = {})
        : ZEVO::CECGDocument("Test", path, {})
        , m_series(std::move(series))
    {
        namespace T = ZEVO::TESSARK;
        if (!trial.empty())
            T::Study::SetId(m_annotatedECG, trial);
        if (!site.empty())
            T::Site::SetId(m_annotatedECG, site);
        if (!subject.empty())
            T::Subject::SetId(m_annotatedECG, subject);
        if (!visit.empty())
            T::Visit::SetCode(m_annotatedECG, visit);
        for (unsigned i = 0; i < m_series.size(); ++i) {
            T::Waveform::SetId(m_annotatedECG, m_series[i].m_id, i);
            if (!m_series[i].m_start.empty())
                T::Waveform::SetRecordingStartDateTime(m_annotatedECG, m_series[i].m_start, i, "%FDA");
            if (!m_series[i].m_end.empty())
                T::Waveform::SetRecordingEndDateTime(m_annotatedECG, m_series[i].m_end, i, "%FDA");
        }
        m_expectedECGs = static_cast<std::uint16_t>(m_series.size());
    }

    void LoadECGs() override
    {
        ++m_loads;
        clear();
        for (unsigned i = 0; i < m_series.size(); ++i) {
            auto ecg = std::make_shared<ZEVO::CECG>(m_path, nullptr, static_cast<std::uint16_t>(i + 1),
                                                    ZEVO::ProgressFunction{});
            ecg->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, "II"), 200, 500, 0);
            for (int s = 0; s < m_series[i].m_sets; ++s)
                AddBeats(*ecg->AddAnnotationSet(), m_series[i]);
            for (int m = 0; m < m_series[i].m_medians; ++m)
                ecg->AddMedian();
            push_back(ecg);
        }
    }

    int m_loads = 0;

private:
    static void AddBeats(ZEVO::CECGAnnotationSet& set, const SeriesSpec& spec)
    {
        for (int beat = 0; beat < spec.m_beats; ++beat) {
            auto qrs = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(ZEVO::AnnotationType::QRS_WAVE));
            qrs->x1 = static_cast<float>(beat * 400);
            qrs->x2 = qrs->x1 + 50;
            qrs->m_group = beat + 1;
            const auto at = set.insert(set.end(), qrs);
            if (spec.m_beatsWithPeak > 0 && beat % spec.m_beatsWithPeak == 0) {
                auto peak = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(ZEVO::AnnotationType::R_MAX));
                peak->x1 = qrs->x1 + 20;
                peak->m_group = beat + 1;
                set.append_child(at, peak);
                for (int wave = 1; wave < spec.m_wavesPerBeat; ++wave) {
                    auto boundary = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(
                        static_cast<ZEVO::AnnotationType::ANNOTATION_TYPE>((wave - 1) % ZEVO::AnnotationType::R_MAX)));
                    boundary->x1 = qrs->x1 - 60 + static_cast<float>(wave * 20);
                    boundary->m_group = beat + 1;
                    set.append_child(at, boundary);
                }
            }
        }
    }

    std::vector<SeriesSpec> m_series;
};

} // namespace ZEVO::Fenwary::Test
