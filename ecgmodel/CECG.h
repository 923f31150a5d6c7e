#pragma once

#include "ecgmodel/CDataChannel.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CLeadID.h"
#include "ecgmodel/ProgressFunction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSeries;

namespace ZEVO {

class CMedianECG;

// One recording of a document: its leads (the vector itself, in the order added; a slot
// may be empty), its annotation sets and median beats, bound to one HL7 series of the
// document's annotated ECG. The ECG owns its leads, sets and medians and hands out plain
// pointers that live as long as it does; its sets and medians work on elements inside its
// series, so none of them may be used after the series is gone. Other libraries read the
// members directly; their order is part of the interface.
class CECG : public std::vector<std::shared_ptr<CDataChannel<short>>>
{
public:
    // Number 1, no path, no progress function, a series of its own.
    CECG();

    // Binds the ECG to `series`, which stays its owner's; null makes the ECG create and own
    // a series named "series". `number` counts from 1 in the document.
    CECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress);

    // An independent copy: own series with the source series' content, own copies of the
    // channels, medians, annotation sets and annotations. No path, text or progress function.
    CECG(const CECG& other);

    // Replaces leads, medians, sets and the series' content with copies of the source's,
    // and takes its number; keeps its own path, text, function and series binding.
    CECG& operator=(const CECG& other);

    virtual ~CECG();

    // Appends a new channel with room for `reserve` samples. The channel's std::logic_error
    // leaves the ECG unchanged.
    CDataChannel<short>* AddChannel(const CLeadID& lead, std::uint16_t resolution, std::uint32_t sampleRate,
                                    int reserve);

    // The lead at index (null for an empty slot). Throws std::runtime_error "Unavailable lead"
    // at or beyond the number of leads.
    CDataChannel<short>* GetChannel(unsigned index) const;

    // The first lead that matches (CLeadID lead match), or null.
    CDataChannel<short>* FindChannel(const CLeadID& lead) const;
    // The same for the code's standard identity; code 27 throws the CLeadID error.
    CDataChannel<short>* FindChannel(LeadSpecification::LEAD_SPECIFICATION code) const;

    // Of the matching lead, or of the first lead when lead is null. Throws std::out_of_range
    // "Requested lead is not available" when no lead matches or the first slot is empty;
    // without any lead GetResolution throws "Unavailable lead" and GetSampleRate the
    // standard library's bounds error.
    std::uint16_t GetResolution(const CLeadID* lead = nullptr) const;
    std::uint32_t GetSampleRate(const CLeadID* lead = nullptr) const;

    // A new set bound to the annotation set of the series' n-th "subjectOf", n being the
    // number of sets so far (the series grows to n + 1 of them when it has fewer).
    CECGAnnotationSet* AddAnnotationSet();

    // A new median, numbered n + 1, bound to the derived series of the series' n-th
    // "derivation", n being the number of medians so far (grown the same way).
    CMedianECG* AddMedian();

    // Null when index is not below the number of medians.
    CMedianECG* GetMedian(unsigned index) const;

    // Bytes held by the samples of the leads and, counted the same way, of the medians.
    // 64 bits: a day-long Holter recording passes 4 GiB.
    std::uint64_t GetMemorySize() const;

    std::vector<std::shared_ptr<CECGAnnotationSet>> m_annotationSets;
    std::string m_text; // the status text of vendor readers ("None" when unset)
    ProgressFunction m_progress; // stored for the reader; the model never calls it
    std::vector<std::shared_ptr<CMedianECG>> m_medians;
    std::string m_path;     // the file the ECG was read from
    std::uint16_t m_number; // from 1
    CSeries* m_series;
    bool m_ownsSeries;

private:
    CDataChannel<short>* FirstOrMatching(const CLeadID* lead) const;
};

} // namespace ZEVO
