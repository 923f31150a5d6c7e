/*
 * Finds the heartbeats of an ECG, measures the waves of its median beats and single beats, and
 * keeps the results in one map from marker name and lead to values. RunAlgorithm drives this: beat
 * detection, mean RR, median beats, then RunQTmeasure beat by beat, which reads what the earlier
 * steps stored. Stored positions are sample indices at the working rate; GetFiducials hands out a
 * copy converted to the ECG's own rate, and InsertQRS and DeleteQRS convert the other way. The
 * beat markers of a lead are parallel vectors, so one index means the same beat in them.
 */
#include "signalprocessing/CZEVOFiducials.h"
#include "signalprocessing/CZEVOFiducials_p.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/BeatDetection.h"
#include "signalprocessing/MedianBeats.h"
#include "signalprocessing/QRSDetector.h"
#include "signalprocessing/Resampling.h"
#include "signalprocessing/WaveDelineation.h"
#include "signalprocessing/WaveDelineation_p.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

namespace ZEVO::Fiducials {

using LeadSpecification::LEAD_SPECIFICATION;

namespace {

// Key for values that belong to no single lead. Loops that combine leads skip it, so an earlier
// combined value does not enter a new one.
constexpr LEAD_SPECIFICATION Combined = LeadSpecification::LEAD_NOT_PRESENT;

// The rhythm leads, in the order they are analysed.
constexpr LEAD_SPECIFICATION RhythmLeads[] = {
    LeadSpecification::I,   LeadSpecification::II, LeadSpecification::III, LeadSpecification::AVR,
    LeadSpecification::AVL, LeadSpecification::AVF, LeadSpecification::V1, LeadSpecification::V2,
    LeadSpecification::V3,  LeadSpecification::V4, LeadSpecification::V5, LeadSpecification::V6,
};

// The per-beat wave markers of a rhythm lead, in the order they are created, inserted and erased.
constexpr const char* WaveKeys[] = {"Ponset", "Qonset", "Soffset",  "Tonset", "Toffset",     "Tpeak",
                                    "Ttangent", "Baseline", "Isoelectric", "Rpeak", "ZeroCrossing"};
constexpr const char* MedianKeys[] = {"RB_Ponset", "RB_Qonset", "RB_Soffset", "RB_Tonset", "RB_Toffset",
                                      "RB_Tpeak",  "RB_Ttangent", "RB_Baseline", "RB_Isoelectric", "RB_Rpeak",
                                      "RB_ZeroCrossing"};
// The points combined over leads (per beat) and found on the vector magnitude (median beat).
constexpr const char* CombinedKeys[] = {"Ponset", "Qonset", "Soffset", "Tonset", "Toffset"};
constexpr const char* CombinedMedianKeys[] = {"RB_Ponset", "RB_Qonset", "RB_Soffset", "RB_Tonset", "RB_Toffset"};

// Window lengths around a rhythm beat at rate r: the whole window, the part before the QRS and
// the least that must follow it.
int Window(int r)
{
    // At 500 samples per second the window is 600 samples: a lead-in of 200 and 400 from the beat
    // on.
    return static_cast<int>(1.2 * r + 0.5);
}
int LeadIn(int r)
{
    return static_cast<int>(0.4 * r + 0.5);
}
int Follow(int r)
{
    return static_cast<int>(0.8 * r + 0.5);
}

// Every output of a delineation preset to the value that says "not found".
Median::Delineation Preset(int positionSentinel, int peakSentinel)
{
    // Peaks get a sentinel of their own. Whoever reads the result must compare with the same
    // values that were passed here.
    Median::Delineation waves;
    waves.qtPeak = waves.qt = positionSentinel;
    waves.qrsOnset = waves.sOffset = waves.tOnset = waves.tSteepest = waves.tEnd = waves.pOnset = positionSentinel;
    waves.isoLevel = waves.isoPosition = waves.zeroCrossings = positionSentinel;
    waves.tPeak = waves.rPeak = peakSentinel;
    return waves;
}

// The outputs of a delineation by marker name (without the "RB_" of the median keys); the
// two that are not positions last.
struct Output {
    const char* key;
    // The member pointer lets one loop read the outputs in turn and store them under their keys.
    int Median::Delineation::*field;
    // True for sample indices, which are range-checked and, for a single beat, shifted to lead
    // coordinates. The others are stored as they come.
    bool position;
};
constexpr Output Outputs[] = {
    {"Ponset", &Median::Delineation::pOnset, true},       {"Qonset", &Median::Delineation::qrsOnset, true},
    {"Soffset", &Median::Delineation::sOffset, true},     {"Tonset", &Median::Delineation::tOnset, true},
    {"Toffset", &Median::Delineation::tEnd, true},        {"Tpeak", &Median::Delineation::tPeak, true},
    {"Ttangent", &Median::Delineation::tSteepest, true},  {"Isoelectric", &Median::Delineation::isoPosition, true},
    {"Rpeak", &Median::Delineation::rPeak, true},         {"Baseline", &Median::Delineation::isoLevel, false},
    {"ZeroCrossing", &Median::Delineation::zeroCrossings, false},
};

bool IsUndefinedRR(float rr)
{
    return IsApproximatelyEqual(rr, Undefined, 9993.0f);
}

// One rhythm lead as the detection sees it.
struct AnalysedLead {
    LEAD_SPECIFICATION code;
    // Points to the channel's own samples or, when limits are set, to stretch of this same object,
    // so moving the object afterwards would break it.
    const std::vector<short>* samples;
    std::vector<short> stretch; // the analysed stretch when one was cut
    std::int64_t windowStart;   // index in the lead of the first analysed sample
    std::int32_t startOffset;
};

} // namespace

// The tolerance counts only when both values are positive. Otherwise they must print alike with
// the stream's default six digits: 0 and 0.0005 differ even at a tolerance of 0.001, while -1 and
// -1.0000001 are equal.
bool IsApproximatelyEqual(float x, float y, float tolerance)
{
    if (x > FLT_MIN && y > FLT_MIN)
        return std::fabs(x - y) < std::fabs(tolerance);
    std::ostringstream a, b;
    a << x;
    b << y;
    return a.str() == b.str();
}

// The result is rounded to a whole sample, so a round trip can lose a little: 333 at 1000 per
// second becomes 83 at 250, and that becomes 332 again. With equal rates a fraction is kept.
float ConvertPosition(float p, float fromRate, float toRate)
{
    if (fromRate == toRate)
        return p;
    const float moved = p / fromRate * toRate;
    return std::round(moved);
}

const std::vector<float>* Find(const MarkerMap& m, const std::string& key, LEAD_SPECIFICATION lead)
{
    const auto k = m.find(key);
    if (k == m.end())
        return nullptr;
    const auto l = k->second.find(lead);
    return l == k->second.end() ? nullptr : &l->second;
}

// A missing key, a missing lead and an index past the end all give Undefined, so callers need just
// one test.
float ValueAt(const MarkerMap& m, const std::string& key, LEAD_SPECIFICATION lead, std::size_t i)
{
    const std::vector<float>* values = Find(m, key, lead);
    return values && i < values->size() ? (*values)[i] : Undefined;
}

// A return of 0 is what the callers take as success; for other values they ignore waves. Flat
// samples stop before the delineation. Signals below 250 samples per second are interpolated to
// that rate in a copy, and samples itself stays as it is.
int DelineateFiducialWaves(const std::vector<short>& samples, int f, int rr, Median::Delineation& waves, int polarity,
                           bool representativeBeat, double scale)
{
    if (Median::IsFlat(samples, f, waves))
        return Median::DelineationFlat;
    const std::vector<short> working =
        f < 250 ? SignalAnalysis::InterpolateLead(samples, static_cast<std::uint32_t>(f), 250) : samples;
    return Median::Delineate(std::vector<int>(working.begin(), working.end()), f, rr, waves, scale,
                             {!representativeBeat, polarity});
}

CZEVOFiducials::CZEVOFiducials(const CECG* ecg_, const CFiducialsSettings& settings_)
    : ecg(ecg_), settings(settings_)
{
    // The destructor does not run for an object whose constructor throws, so a median already
    // built must be released here.
    try {
        RunAlgorithm();
    } catch (...) {
        ReleaseMedian();
        throw;
    }
}

CZEVOFiducials::CZEVOFiducials(const CZEVOFiducials& other)
{
    *this = other;
}

CZEVOFiducials& CZEVOFiducials::operator=(const CZEVOFiducials& other)
{
    if (this == &other)
        return *this;
    // The old median must go before the pointer is overwritten. The copy constructor comes through
    // here too, so it needs the members' initial values to say that nothing is owned.
    ReleaseMedian();
    resampledECG.reset();
    markers = other.markers;
    ecg = other.ecg;
    usedQRSDM = other.usedQRSDM;
    settings = other.settings;
    // A resampled ECG belongs to its object, so it is cloned and workingECG must point to the
    // clone. Otherwise workingECG is the ECG given by the caller, and the pointer is shared.
    if (other.resampledECG) {
        resampledECG = std::make_unique<CECG>(*other.resampledECG);
        workingECG = resampledECG.get();
    } else {
        workingECG = other.workingECG;
    }
    // An owned median is cloned, since two owners of one pointer would delete it twice.
    if (other.ownsMedian && other.workingMedian) {
        workingMedian = new CMedianECG(*other.workingMedian);
        ownsMedian = true;
    } else {
        workingMedian = other.workingMedian;
    }
    return *this;
}

CZEVOFiducials::~CZEVOFiducials()
{
    ReleaseMedian();
}

// Deletes the median only when it was built here; one that belongs to the ECG is just let go.
// Resetting both members makes a second call do nothing.
void CZEVOFiducials::ReleaseMedian()
{
    if (ownsMedian)
        delete workingMedian;
    workingMedian = nullptr;
    ownsMedian = false;
}

bool CZEVOFiducials::IsGood() const
{
    // The presence of the key is tested, not the number of beats. Failed runs clear the markers,
    // which makes this false.
    return markers.count("QRS") != 0;
}

bool CZEVOFiducials::GetFiducials(MarkerMap& out)
{
    // The wave steps create the Qonset key. Without it the algorithm runs again, which includes
    // the case of an earlier failed run.
    if (!markers.count("Qonset") && !RunAlgorithm())
        return false;
    if (!IsGood())
        return false;
    ResampleFiducials(out);
    return true;
}

// Works on a copy: the members stay at the working rate, which InsertQRS, DeleteQRS and
// RunQTmeasure rely on.
void CZEVOFiducials::ResampleFiducials(MarkerMap& out)
{
    out.clear();
    out = markers;
    const std::int32_t r = settings.workingSampleRate;
    const auto own = static_cast<std::int32_t>(ecg->GetSampleRate());
    if (r == 0 || r == own)
        return;
    // None of these is a sample index: RRmean is in milliseconds, State holds beat classes, and
    // the rest are levels and counts. Scaling them by the rates would falsify them.
    static const char* const unconverted[] = {"RRmean", "State", "Baseline", "RB_Baseline", "ZeroCrossing",
                                              "RB_ZeroCrossing"};
    for (auto& [key, leads] : out) {
        if (std::find_if(std::begin(unconverted), std::end(unconverted),
                         [&key = key](const char* k) { return key == k; }) != std::end(unconverted))
            continue;
        for (auto& [lead, values] : leads) {
            for (float& v : values) {
                // Undefined must pass unscaled, or callers could no longer recognise it.
                if (v != Undefined)
                    v = ConvertPosition(v, static_cast<float>(r), static_cast<float>(own));
            }
        }
    }
}

const CECG* CZEVOFiducials::WorkingECG() const
{
    return workingECG;
}

const CMedianECG* CZEVOFiducials::WorkingMedianECG() const
{
    return workingMedian;
}

QRS_DETECTION_MODE CZEVOFiducials::GetUsedQRSDM() const
{
    return usedQRSDM;
}

// The order of the steps matters. ComputeRRmean needs QRS and State, the medians may fall back on
// RRmean, and RunQTmeasure reads RRmean and the RB_ markers. False means that no beats could be
// established, and the markers are then empty.
bool CZEVOFiducials::RunAlgorithm()
{
    markers.clear();
    vectorMagnitude.clear();
    if (!ecg || ecg->empty())
        return false;

    // The working ECG, and the analysed stretch at the working rate.
    const auto own = static_cast<std::int32_t>(ecg->GetSampleRate());
    std::int32_t first = settings.firstSample;
    std::int32_t last = settings.lastSample;
    if (settings.workingSampleRate != 0 && settings.workingSampleRate != own) {
        // Resampling changes the ECG in place, so it is done on a copy. The limits are given at
        // the ECG's own rate and move along with it; -1 stands for no limit and must not be
        // converted.
        auto copy = std::make_unique<CECG>(*ecg);
        SignalAnalysis::resample(copy.get(), static_cast<unsigned>(settings.workingSampleRate));
        resampledECG = std::move(copy);
        workingECG = resampledECG.get();
        const auto to = static_cast<float>(settings.workingSampleRate);
        if (first != -1)
            first = static_cast<std::int32_t>(ConvertPosition(static_cast<float>(first), static_cast<float>(own), to));
        if (last != -1)
            last = static_cast<std::int32_t>(ConvertPosition(static_cast<float>(last), static_cast<float>(own), to));
    } else {
        resampledECG.reset();
        workingECG = ecg;
        // Replaces a rate of 0 by the real one, since the window lengths and RR means below are
        // computed from it.
        settings.workingSampleRate = own;
    }
    const int r = settings.workingSampleRate;

    std::vector<AnalysedLead> analysed;
    for (LEAD_SPECIFICATION code : RhythmLeads) {
        const CDataChannel<short>* channel = workingECG->FindChannel(code);
        if (!channel)
            continue;
        AnalysedLead lead{code, &channel->m_samples, {}, 0, channel->m_startOffset};
        if (first != -1 || last != -1) {
            const auto count = static_cast<std::int64_t>(channel->m_samples.size());
            // The lead's start offset is taken off: first = 1000 with an offset of 200 starts at
            // index 800. A lead that starts after first is taken from its beginning.
            const std::int64_t from =
                first == -1 || first < channel->m_startOffset ? 0 : std::int64_t{first} - channel->m_startOffset;
            const std::int64_t to = std::min<std::int64_t>(last == -1 ? count : last, count);
            // A lead with nothing in the stretch is dropped, so positions in analysed need not
            // match those in RhythmLeads.
            if (from >= to)
                continue;
            lead.stretch.assign(channel->m_samples.begin() + from, channel->m_samples.begin() + to);
            lead.windowStart = from;
        }
        analysed.push_back(std::move(lead));
    }
    Median::LeadList leadList;
    std::vector<std::int32_t> offsets;
    // The pointers to the stretches are set in a second pass because analysed may move its
    // elements while it grows. It must then stay unchanged until the detection is done, as
    // leadList points into it.
    for (AnalysedLead& lead : analysed) {
        if (first != -1 || last != -1)
            lead.samples = &lead.stretch;
        leadList.push_back(lead.samples);
        offsets.push_back(lead.startOffset);
    }

    // Beats: synchronously over the leads, or lead by lead.
    Median::BeatList beats;
    // With this start value SEPARATE_LEADS skips the common detection and goes straight to the
    // lead-by-lead branch.
    int detection = Median::LeadsNotSynchronous;
    if (settings.qrsDetectionMode != SEPARATE_LEADS)
        detection = Median::DetectSynchronousBeats(beats, leadList, offsets, leftOutLeads, r);
    // Later loops index this by lead, so it needs one entry per analysed lead whatever the
    // detection left in it.
    leftOutLeads.resize(analysed.size(), false);
    if (detection == Median::BeatsFound || detection == Median::BeatsFoundSomeLeadsExcluded) {
        usedQRSDM = ALL_LEADS_IN_SYNCH;
        for (std::size_t k = 0; k < analysed.size(); ++k) {
            if (leftOutLeads[k] || beats.empty())
                continue;
            // The leads that take part get the same beats, shifted by their own window start. Beat
            // i is therefore the same heartbeat in them, which combine depends on.
            std::vector<float>& positions = markers["QRS"][analysed[k].code];
            std::vector<float>& classes = markers["State"][analysed[k].code];
            for (const Median::Beat& beat : beats) {
                positions.push_back(static_cast<float>(beat.first + analysed[k].windowStart));
                classes.push_back(static_cast<float>(beat.second));
            }
        }
    } else if (detection == Median::LeadsNotSynchronous && settings.qrsDetectionMode == ALL_LEADS_IN_SYNCH) {
        // This mode asks for synchronous leads, so there is no fallback to single leads.
        markers.clear();
        return false;
    } else if (detection == Median::LeadsNotSynchronous) {
        usedQRSDM = SEPARATE_LEADS;
        // Marks of leads left out by a common detection do not apply here and would make the wave
        // loop skip leads.
        leftOutLeads.assign(analysed.size(), false);
        const double scale = 1.0 / workingECG->GetResolution();
        for (const AnalysedLead& lead : analysed) {
            if (lead.samples->empty())
                continue;
            std::vector<int> found;
            float slope = 0.0f;
            // A lead without detected beats gets no QRS entry, and the wave loop below passes over
            // it.
            if (!Median::DetectQRSByDerivative(found, lead.samples->data(), static_cast<int>(lead.samples->size()),
                                               static_cast<float>(scale), r, &slope))
                continue;
            std::vector<float>& positions = markers["QRS"][lead.code];
            for (int p : found)
                positions.push_back(static_cast<float>(p + lead.windowStart));
            // No classes come from this detection. Class 0 is the one that ComputeRRmean and
            // RunQTmeasure accept, so these beats all count.
            markers["State"][lead.code].assign(found.size(), 0.0f);
        }
    } else if (detection == Median::BeatsNotFound) {
        markers.clear();
        return false;
    }
    const std::size_t n = beats.size();
    // The codes keep the order of analysed, so index k still fits leftOutLeads after the clearing.
    // leadList must not be used from then on.
    std::vector<LEAD_SPECIFICATION> analysedCodes;
    for (const AnalysedLead& lead : analysed)
        analysedCodes.push_back(lead.code);
    analysed.clear(); // the stretches are no longer needed

    ComputeRRmean();

    // Per-beat medians over the leads of the synchronous beats.
    auto combine = [&](const char* key, bool round) {
        // For beat i the defined values of the single leads are gathered and their median taken:
        // 198, 200 and 205 give 200. A beat without a defined value in some lead stays Undefined.
        auto& leads = markers[key];
        std::vector<float> combined(n, Undefined);
        std::vector<float> values;
        for (std::size_t i = 0; i < n; ++i) {
            values.clear();
            for (const auto& [lead, v] : leads) {
                if (lead != Combined && i < v.size() && v[i] != Undefined)
                    values.push_back(v[i]);
            }
            if (!values.empty()) {
                const float median = Median::MedianOfFloats(static_cast<int>(values.size()), values.data());
                combined[i] = round ? std::round(median) : median;
            }
        }
        leads[Combined] = std::move(combined);
    };
    if (usedQRSDM == ALL_LEADS_IN_SYNCH) {
        combine("QRS", false);
        combine("State", false);
    }

    // Median beats: the ECG's own, or built here.
    ReleaseMedian();
    // A missing first median is treated like an empty list. If the building fails, workingMedian
    // stays null, and the beats are still measured, without the help of a median.
    if (workingECG->m_medians.empty() || !workingECG->m_medians.front() || settings.rebuildMedians) {
        auto median = std::make_unique<CMedianECG>();
        if (Median::MakeMediansEx(workingECG, median.get())) {
            workingMedian = median.release();
            ownsMedian = true;
        }
    } else {
        // Borrowed from the working ECG, so ownsMedian stays false and ReleaseMedian will not
        // delete it.
        workingMedian = workingECG->m_medians.front().get();
    }
    vectorMagnitude.clear();
    if (workingMedian) {
        float rr = Undefined;
        // Comparing with 0 takes the text branch of IsApproximatelyEqual, so just an interval that
        // prints as "0" counts as missing. The combined RRmean then steps in.
        if (!IsApproximatelyEqual(workingMedian->m_rrInterval, 0.0f, 0.001f))
            rr = workingMedian->m_rrInterval;
        if (IsUndefinedRR(rr)) {
            if (const std::vector<float>* mean = Find(markers, "RRmean", Combined); mean && !mean->empty())
                rr = mean->front();
        }
        // Must come before the loop over the beats, which takes polarity and QRS onset from the
        // RB_ markers.
        DelineateMedians(rr);
    }

    // Every rhythm beat of every lead the detection reached.
    for (std::size_t k = 0; k < analysedCodes.size(); ++k) {
        const LEAD_SPECIFICATION code = analysedCodes[k];
        if (!workingECG->FindChannel(code) || leftOutLeads[k])
            continue;
        const std::vector<float>* positions = Find(markers, "QRS", code);
        if (!positions || !Find(markers, "RRmean", code))
            continue;
        const std::size_t beatsOfLead = positions->size();
        // RunQTmeasure writes by index and does not grow the vectors, so they need their full
        // length first. Beats that it turns down keep Undefined.
        for (const char* key : WaveKeys)
            markers[key][code].assign(beatsOfLead, Undefined);
        for (std::size_t i = 0; i < beatsOfLead; ++i)
            RunQTmeasure(code, i);
    }

    // In separate mode index i can mean different beats in different leads, so there is nothing to
    // combine.
    if (usedQRSDM == ALL_LEADS_IN_SYNCH) {
        for (const char* key : CombinedKeys)
            combine(key, true);
    }
    return true;
}

void CZEVOFiducials::DelineateMedians(float rr)
{
    // Without an RR interval or a median lead no RB_ marker is created.
    if (IsUndefinedRR(rr) || workingMedian->empty())
        return;
    const int r = settings.workingSampleRate;
    const int wholeRR = static_cast<int>(rr);
    const CDataChannel<short>* firstLead = nullptr;
    for (const auto& lead : *workingMedian) {
        if (lead) {
            firstLead = lead.get();
            break;
        }
    }
    // The first slot must be filled, since the resolution used for the whole median beat is read
    // from it.
    if (!firstLead || !(*workingMedian)[0])
        return;
    const double scale = 1.0 / (*workingMedian)[0]->m_resolution;

    // Positions outside the median beat are not taken.
    auto store = [&](const Median::Delineation& waves, LEAD_SPECIFICATION code, std::size_t length,
                     bool (*wanted)(const char*)) {
        for (const Output& o : Outputs) {
            const int v = waves.*(o.field);
            // For the leads, peaks are preset to Undefined instead of -100. The combined beat
            // presets them to -100, but its filter lets no peak through to this comparison.
            const bool peak = o.field == &Median::Delineation::tPeak || o.field == &Median::Delineation::rPeak;
            if (!wanted(o.key) || v == (peak ? static_cast<int>(Undefined) : -100))
                continue;
            // With 600 samples, 0 to 599 are accepted.
            if (o.position && (v < 0 || static_cast<std::size_t>(v) >= length))
                continue;
            markers[std::string("RB_") + o.key][code] = {static_cast<float>(v)};
        }
    };
    for (const auto& lead : *workingMedian) {
        if (!lead || lead->m_lead.m_code == LeadSpecification::CUSTOM_LEAD)
            continue;
        const LEAD_SPECIFICATION code = lead->m_lead.m_code;
        // Gives each delineated lead its placeholder, so a failed delineation or a rejected value
        // leaves Undefined behind instead of a missing key.
        for (const char* key : MedianKeys)
            markers[key].emplace(code, std::vector<float>{Undefined});
        Median::Delineation waves = Preset(-100, static_cast<int>(Undefined));
        if (DelineateFiducialWaves(lead->m_samples, r, wholeRR, waves, 0, true, scale) == 0)
            store(waves, code, lead->m_samples.size(), [](const char*) { return true; });
    }

    // The combined median beat: the vector magnitude of the leads shaped like the first.
    Median::LeadList leads;
    for (const auto& lead : *workingMedian) {
        // The magnitude is formed across leads sample by sample, so a lead of another length or
        // with a start offset would not line up.
        if (lead && lead->m_samples.size() == firstLead->m_samples.size() && lead->m_startOffset == 0)
            leads.push_back(&lead->m_samples);
    }
    if (!Median::ComputeVectorMagnitude(leads, vectorMagnitude)) {
        vectorMagnitude.clear();
        return;
    }
    for (const char* key : CombinedMedianKeys)
        markers[key].emplace(Combined, std::vector<float>{Undefined});
    Median::Delineation waves = Preset(-100, -100);
    // A magnitude has no negative values, hence the fixed polarity 1; the single leads above pass
    // 0, as theirs is not known.
    if (DelineateFiducialWaves(vectorMagnitude, r, wholeRR, waves, 1, true, scale) == 0) {
        store(waves, Combined, vectorMagnitude.size(), [](const char* key) {
            return std::find_if(std::begin(CombinedKeys), std::end(CombinedKeys), [key](const char* k) {
                       return std::string(k) == key;
                   }) != std::end(CombinedKeys);
        });
    }
}

// Cuts a window around beat i, delineates it and writes the results back in lead coordinates. The
// wave vectors of the lead must already have an entry for the beat, and RRmean and the RB_ markers
// must be up to date. A beat that cannot be measured leaves its entries as they were.
void CZEVOFiducials::RunQTmeasure(LEAD_SPECIFICATION code, std::size_t i)
{
    const int r = settings.workingSampleRate;
    const int W = Window(r), P = LeadIn(r), A = Follow(r);
    const CDataChannel<short>* channel = workingECG ? workingECG->FindChannel(code) : nullptr;
    const float q = ValueAt(markers, "QRS", code, i);
    if (!channel || q == Undefined)
        return;
    const auto n = static_cast<std::int64_t>(channel->m_samples.size());
    // At 500 samples per second a beat needs 200 samples before it and 400 from it on. Beats of a
    // class other than 0 are not measured.
    if (static_cast<float>(P) > q || static_cast<float>(n) - q < static_cast<float>(A)
        || ValueAt(markers, "State", code, i) != 0.0f)
        return;
    // A window that would reach past the lead is not measured.
    const std::int64_t start = static_cast<std::int64_t>(q + 0.5f) - P;
    // The test above does not cover this, because the three lengths are rounded separately: at 128
    // samples per second 51 and 102 make 153, but the window takes 154.
    if (start < 0 || start + W > n)
        return;
    const std::vector<short> window(channel->m_samples.begin() + start, channel->m_samples.begin() + start + W);

    // The polarity of the lead's median R wave.
    const CDataChannel<short>* median = workingMedian ? workingMedian->FindChannel(code) : nullptr;
    // Stays 0 when no median R peak is known. Otherwise it is the sign of the median's sample at
    // that peak, with a sample of 0 counted as negative.
    int polarity = 0;
    const float medianR = ValueAt(markers, "RB_Rpeak", code, 0);
    if (median && medianR != Undefined) {
        const auto at = static_cast<std::int64_t>(medianR);
        if (at >= 0 && at < static_cast<std::int64_t>(median->m_samples.size()))
            polarity = median->m_samples[static_cast<std::size_t>(at)] > 0 ? 1 : -1;
    }

    Median::Delineation waves = Preset(-100, -100);
    const int rr = static_cast<int>(ValueAt(markers, "RRmean", code, 0));
    const double scale = 1.0 / workingECG->GetResolution();
    if (DelineateFiducialWaves(window, r, rr, waves, polarity, false, scale) != 0)
        return;
    for (const Output& o : Outputs) {
        const int v = waves.*(o.field);
        if (v == -100)
            continue;
        std::vector<float>& values = markers[o.key][code];
        // The vectors are parallel to QRS, so one that is too short is skipped and not extended.
        if (i >= values.size())
            continue;
        // A position in the window becomes one in the lead: with the beat at 1000 and a lead-in of
        // 200, window index 180 is stored as 980.
        if (!o.position)
            values[i] = static_cast<float>(v);
        else if (v >= 0 && v < W) // positions outside the beat's window are not taken
            values[i] = q - static_cast<float>(P) + static_cast<float>(v);
    }

    // The QRS onset at the distance before the R peak that the combined median beat shows.
    const float rPeak = ValueAt(markers, "Rpeak", code, i);
    const float combinedOnset = ValueAt(markers, "RB_Qonset", Combined, 0);
    if (median && rPeak != Undefined && medianR != Undefined && combinedOnset != Undefined) {
        // Both positions lie in the median beat, so their difference carries over to this beat. A
        // median R peak at 210 and a combined onset at 188 give 22; with this beat's R peak at
        // 1010 the onset becomes 988.
        const float d = std::trunc(medianR - std::trunc(combinedOnset + 0.5f));
        const float onset = rPeak - d;
        const float lowest = static_cast<float>(start);
        // Replaces the onset stored by the loop above, even by Undefined when the derived one
        // falls outside the window. Index i is valid here because Rpeak has a value at i and
        // Qonset is sized along with it.
        markers["Qonset"][code][i] = onset >= lowest && onset < lowest + static_cast<float>(W) ? onset : Undefined;
    }
}

// Rebuilds RRmean from QRS and State, so it must run after every change to either. Each channel of
// the working ECG gets an entry, which is Undefined when no pair of beats qualifies.
void CZEVOFiducials::ComputeRRmean()
{
    markers.erase("RRmean");
    auto& means = markers["RRmean"];
    const auto rate = static_cast<float>(settings.workingSampleRate);
    for (const auto& channel : *workingECG) {
        if (!channel)
            continue;
        const LEAD_SPECIFICATION code = channel->m_lead.m_code;
        float value = Undefined;
        const std::vector<float>* positions = Find(markers, "QRS", code);
        const std::vector<float>* states = Find(markers, "State", code);
        if (positions && positions->size() >= 2) {
            float sum = 0.0f;
            int count = 0;
            for (std::size_t k = 1; k < positions->size(); ++k) {
                // An interval counts when both of its beats are of class 0, so one beat of another
                // class takes out the intervals on both sides of it.
                if (states && k < states->size() && (*states)[k] == 0.0f && (*states)[k - 1] == 0.0f) {
                    sum += (*positions)[k] - (*positions)[k - 1];
                    ++count;
                }
            }
            // Samples become milliseconds: beats at 100, 600 and 1100 average 500 samples, which
            // is 1000 ms at 500 per second.
            if (count > 0)
                value = sum / static_cast<float>(count) / rate * 1000.0f;
        }
        means.emplace(code, std::vector<float>{value});
    }

    // Synchronous leads share their beats, so the combined value is the average of the defined
    // lead means.
    if (usedQRSDM == ALL_LEADS_IN_SYNCH) {
        float sum = 0.0f;
        int count = 0;
        for (const auto& [lead, v] : means) {
            if (lead != Combined && !v.empty() && v.front() != Undefined) {
                sum += v.front();
                ++count;
            }
        }
        if (count > 0)
            means[Combined] = {sum / static_cast<float>(count)};
    } else if (usedQRSDM == SEPARATE_LEADS) {
        // Leads detected separately may disagree, so the combined value is copied from the longest
        // channel and not averaged. At equal length the first one wins, and its value is taken
        // even if it is Undefined.
        const CDataChannel<short>* longest = nullptr;
        for (const auto& channel : *workingECG) {
            if (channel && !channel->m_samples.empty()
                && (!longest || channel->m_samples.size() > longest->m_samples.size()))
                longest = channel.get();
        }
        if (longest) {
            const auto found = means.find(longest->m_lead.m_code);
            if (found != means.end())
                means[Combined] = found->second;
        }
    }
}

void CZEVOFiducials::InsertQRS(LEAD_SPECIFICATION code, float position)
{
    if (!IsGood() || !workingECG)
        return;
    const CDataChannel<short>* channel = workingECG->FindChannel(code);
    if (!channel)
        return;
    const std::int32_t r = settings.workingSampleRate;
    const auto own = static_cast<std::int32_t>(ecg->GetSampleRate());
    // The position comes in at the ECG's own rate, while the markers are kept at the working rate.
    if (r != 0 && r != own)
        position = ConvertPosition(position, static_cast<float>(own), static_cast<float>(r));
    // A beat outside the lead cannot be one.
    if (!(position >= 0.0f && position < static_cast<float>(channel->m_samples.size())))
        return;

    std::vector<float>& positions = markers["QRS"][code];
    std::vector<float>& states = markers["State"][code];
    // Finds the first beat not before the new one, which keeps the positions ascending.
    // ComputeRRmean takes differences of neighbours and needs that order.
    const auto at = std::find_if(positions.begin(), positions.end(), [position](float p) { return !(p < position); });
    // The index is taken before the insertion, which invalidates the iterator.
    const auto i = static_cast<std::size_t>(at - positions.begin());
    positions.insert(at, position);
    // Brings the classes to the old number of beats first, so that inserting at i keeps them in
    // step with the positions. The new beat gets class 0 and can be measured.
    states.resize(positions.size() - 1, 0.0f);
    states.insert(states.begin() + static_cast<std::ptrdiff_t>(i), 0.0f);
    // Comes before RunQTmeasure, which passes the mean to the delineation.
    ComputeRRmean();
    for (const char* key : WaveKeys) {
        std::vector<float>& values = markers[key][code];
        // The same step for the wave markers; it also fills vectors that were just created for a
        // lead without earlier beats.
        values.resize(positions.size() - 1, Undefined);
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(i), Undefined);
    }
    RunQTmeasure(code, i);
}

void CZEVOFiducials::DeleteQRS(LEAD_SPECIFICATION code, float position)
{
    if (!IsGood())
        return;
    const std::int32_t r = settings.workingSampleRate;
    const auto own = static_cast<std::int32_t>(ecg->GetSampleRate());
    if (r != 0 && r != own)
        position = ConvertPosition(position, static_cast<float>(own), static_cast<float>(r));
    const std::vector<float>* positions = Find(markers, "QRS", code);
    if (!positions)
        return;
    // The match is exact, after conversion to the working rate. A position that is merely close to
    // a beat deletes nothing.
    const auto at = std::find(positions->begin(), positions->end(), position);
    if (at == positions->end())
        return;
    // Kept as an index because the loop below erases from the very vector that the iterator points
    // into.
    const auto i = at - positions->begin();
    std::vector<const char*> keys = {"QRS", "State"};
    keys.insert(keys.end(), std::begin(WaveKeys), std::end(WaveKeys));
    // The same index goes from each of the parallel vectors, or the later beats would get their
    // neighbours' values.
    for (const char* key : keys) {
        const auto k = markers.find(key);
        if (k == markers.end())
            continue;
        const auto lead = k->second.find(code);
        if (lead != k->second.end() && static_cast<std::size_t>(i) < lead->second.size())
            lead->second.erase(lead->second.begin() + i);
    }
    // The beats on either side of the deleted one are now neighbours, so the mean changes. Their
    // wave markers are not measured again.
    ComputeRRmean();
}

} // namespace ZEVO::Fiducials
