#pragma once

#include "ecgmodel/AnnotationMode.h"
#include "ecgmodel/LeadSpecification.h"

#include <string>

namespace ZEVO::Harnel {

// Builds the MDC lead, label and amplitude tables. Called when the plugin is loaded; the lookups
// below build them on first use as well, so calling it is never required for correctness.
void InitHarnelCodeTables();

// Lead code of an MDC lead code text: -9 for an empty text, the table's code after upper-casing,
// 27 (custom lead) for any other text.
LeadSpecification::LEAD_SPECIFICATION GetLeadCode(const std::string& code);

// Display label of an MDC lead code text ("aVRneg" for MDC_ECG_LEAD_AVRNEG); empty when the text
// is empty or not in the table.
std::string GetLeadLabel(const std::string& code);

// True for the amplitude codes (exact match, case matters).
bool IsAmplitudeCode(const std::string& code);

// Mode of an annotation code: NOISE, RHYTHM, BEAT or PACEMAKER_WAVES when the text contains the
// matching MDC prefix (first match in that order), WAVE otherwise.
AnnotationMode::ANNOTATION_MODE GetAnnotationMode(const std::string& code);

} // namespace ZEVO::Harnel
