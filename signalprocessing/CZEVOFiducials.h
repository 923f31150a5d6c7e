#pragma once

#include "ecgmodel/AnnotationType.h"
#include "ecgmodel/LeadSpecification.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZEVO {
class CLeadID;
class CECG;
class CECGAnnotation;
class CECGAnnotationSet;
class CMedianECG;
class CProtocol;
} // namespace ZEVO

namespace ZEVO::Fiducials {

// How the beats of the rhythm leads are detected. Any value other than 1 and 2 behaves as 0.
enum QRS_DETECTION_MODE : std::int32_t {
    ALL_AVAILABLE_MODES = 0, // synchronous; lead by lead when the leads are not in synch
    ALL_LEADS_IN_SYNCH = 1,  // synchronous only
    SEPARATE_LEADS = 2,      // lead by lead only
};

// Display names of the detection modes, by value.
inline constexpr const char* const QRSDetectionModeNames[] = {
    "All available modes",
    "All rhythm leads are in synch",
    "QRS detected separately on each lead",
};

// Display names of the beat strategies; kept with the modes, read by nothing.
inline constexpr const char* const StrategyNames[] = {
    "Strategy Off",
    "Standard (first beats available)",
};

// What the analysis is asked to do; copied into the object at construction.
struct CFiducialsSettings {
    std::int32_t workingSampleRate = 0; // Hz; 0 = the ECG's own rate
    std::int32_t firstSample = -1;      // at the ECG's rate from the recording's start; -1 = from the start
    std::int32_t lastSample = -1;       // exclusive, against each lead's own sample index; -1 = to the end
    bool qtByTangent = false;           // QT annotations by the T-wave tangent construction
    bool rebuildMedians = false;        // build median beats even when the ECG carries some
    std::int32_t protocolMeasurements = 0; // 1 = the protocol's interval and amplitude annotations
    QRS_DETECTION_MODE qrsDetectionMode = ALL_AVAILABLE_MODES;
};

// Marker name -> lead -> values. Per-beat keys ("QRS", "State", "Ponset", ...) hold one value
// per detected beat in time order, the representative-beat keys ("RB_...") one value per median
// lead, "RRmean" one per lead (ms). Lead -9 holds values combined over all leads. Positions are
// sample indices at the working rate inside the object; 99999 marks an undefined value.
using MarkerMap = std::map<std::string, std::map<LeadSpecification::LEAD_SPECIFICATION, std::vector<float>>>;

inline constexpr float Undefined = 99999.0f;

// The fiducial points of an ECG (P onset, QRS onset and offset, T onset, peak and offset, R
// peak, isoelectric level) on every rhythm beat of the twelve standard leads and on the median
// beat of every lead, found at construction. The ECG is read, never changed, and must outlive
// the object, as must a median beat taken from it; a resampled copy and a median built here are
// the object's own.
class CZEVOFiducials
{
public:
    CZEVOFiducials(const CECG* ecg, const CFiducialsSettings& settings);
    // Copies the markers, settings and detection mode, and makes its own copies of a resampled
    // ECG and of a median the other object owns. The lead flags and the combined median beat
    // are not copied.
    CZEVOFiducials(const CZEVOFiducials& other);
    CZEVOFiducials& operator=(const CZEVOFiducials& other);
    virtual ~CZEVOFiducials();

    // True when beats were found.
    bool IsGood() const;
    // The markers with positions at the ECG's own rate. Re-runs a failed analysis; false (out
    // untouched) when there are no markers.
    bool GetFiducials(MarkerMap& out);

    const CECG* WorkingECG() const;
    const CMedianECG* WorkingMedianECG() const;
    QRS_DETECTION_MODE GetUsedQRSDM() const;

    // The annotations the protocol asks for, from the rhythm beats or from the median beats,
    // added to the set. True when any was added.
    bool GetRhythmAnnotations(CProtocol& protocol, CECGAnnotationSet* set);
    bool GetRepBeatAnnotations(CProtocol& protocol, CECGAnnotationSet* set);
    // The measurement of that kind on that lead with the given relative index (1, 2, ...).
    // Lead 27 throws the lead identity's std::runtime_error.
    bool GetAnnotation(CECGAnnotation& out, AnnotationType::ANNOTATION_TYPE type,
                       LeadSpecification::LEAD_SPECIFICATION lead, int relativeIndex, bool rhythm);

    // Adds a beat at `position` (samples at the ECG's own rate) to the lead and measures it;
    // removes the beat at exactly that position. Both recompute the mean RR intervals.
    void InsertQRS(LeadSpecification::LEAD_SPECIFICATION lead, float position);
    void DeleteQRS(LeadSpecification::LEAD_SPECIFICATION lead, float position);

protected:
    bool RunAlgorithm();
    // Delineates beat i of the lead on a window around its QRS.
    void RunQTmeasure(LeadSpecification::LEAD_SPECIFICATION lead, std::size_t i);
    void ComputeRRmean();
    bool ComputeAnnotations(CProtocol& protocol, CECGAnnotationSet* set, bool rhythm);
    void ResampleFiducials(MarkerMap& out);

    MarkerMap markers;
    const CECG* workingECG = nullptr; // resampledECG or ecg; null until the analysis saw a lead
    CMedianECG* workingMedian = nullptr; // owned when ownsMedian
    const CECG* ecg = nullptr;
    std::unique_ptr<CECG> resampledECG;
    bool ownsMedian = false;
    std::vector<bool> leftOutLeads; // per analysed rhythm lead: left out by the synchronous detection
    std::vector<short> vectorMagnitude; // of the median leads
    QRS_DETECTION_MODE usedQRSDM = ALL_AVAILABLE_MODES; // 1 synchronous, 2 per lead; 0 before any detection
    CFiducialsSettings settings;

private:
    void ReleaseMedian();
    // The representative-beat markers of the median leads and of their vector magnitude.
    void DelineateMedians(float rr);
    // The QT tangent construction on beat i of the lead (0 on the median beat) under a "QT
    // (tangent)" annotation of that group; true when its markers were there to try it.
    bool AddTangent(const MarkerMap& m, CECGAnnotationSet* set, const CLeadID& lead, std::int32_t group,
                    std::size_t i, bool rhythm);
};

} // namespace ZEVO::Fiducials
