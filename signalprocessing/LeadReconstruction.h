#pragma once

#include "ecgmodel/CDataChannel.h"
#include "ecgmodel/LeadSpecification.h"

#include <vector>

namespace ZEVO {
class CECG;
}

namespace ZEVO::SignalAnalysis {

// Derives the limb lead `target` of `ecg` from two other limb leads with the Einthoven and
// Goldberger relations and stores it as a lead of the ECG (appended when absent). A source of
// 0 (UNKNOWN) is chosen automatically among I, II, III, aVR, aVL, aVF in that order. A present
// target is returned untouched unless `force` is set. Samples run over the overlap of the two
// sources; a missing sample (-32768) in either source stays missing, and a second or more of
// constant signal in a source (a disconnected electrode) gives 0. Returns the target channel,
// owned by the ECG. Throws std::runtime_error with the reason, or Boost's numeric overflow
// errors when a sample leaves the 16-bit range (the target then holds the samples so far).
CDataChannel<short>* ReconstructLead(CECG* ecg, LeadSpecification::LEAD_SPECIFICATION target, bool force,
                                     LeadSpecification::LEAD_SPECIFICATION firstSource,
                                     LeadSpecification::LEAD_SPECIFICATION secondSource);

// ReconstructLead (no force, both sources chosen) for each target in turn, with the same leads
// and errors. Where every target is built from I and II, both are read once for all of them.
void ReconstructLeads(CECG* ecg, const std::vector<LeadSpecification::LEAD_SPECIFICATION>& targets);

} // namespace ZEVO::SignalAnalysis
