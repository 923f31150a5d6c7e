/*
 * Holds the one list of element paths that both the collecting of brief values and the check of
 * brief keys go by, so a path added or removed here changes both at once. The list is built on the
 * first call and the same vector is handed out afterwards. Entries are plain strings that
 * IsBriefKey compares whole, so letter case and indexes count:
 * "/AnnotatedECG/component[2]/series/effectiveTime/low" is a brief path, while the same path with
 * component[3] is not.
 */
#pragma once

#include <string>
#include <vector>

namespace ZEVO::PluginSystem {

// The 32 annotated-ECG element paths whose texts and attributes make up a document's brief
// information: what a document stub stores and what an unloaded document keeps. Inline so that
// input plugins read the same list without linking the kernel.
inline const std::vector<std::string>& GetBriefXPaths()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together. Long paths are split into two adjacent literals that the compiler joins, so there
    // must be no comma between the halves, and a comma left out after a complete path would
    // silently merge it with the next one. The repeated elements are listed by fixed index: three
    // series, three control variables, and the first location and responsible party of the trial.
    static const std::vector<std::string> paths = {
        "/AnnotatedECG/id",
        "/AnnotatedECG/effectiveTime/low",
        "/AnnotatedECG/effectiveTime/high",
        "/AnnotatedECG/componentOf/timepointEvent/code",
        "/AnnotatedECG/componentOf/timepointEvent/reasonCode",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/id",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/"
        "subjectDemographicPerson/name",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/"
        "subjectDemographicPerson/birthTime",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/"
        "subjectDemographicPerson/administrativeGenderCode",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/"
        "subjectDemographicPerson/raceCode",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/id",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/title",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
        "location[0]/trialSite/id",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
        "location[0]/trialSite/location/name",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
        "location[0]/trialSite/location/addr",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
        "responsibleParty[0]/trialInvestigator/id",
        "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
        "responsibleParty[0]/trialInvestigator/investigatorPerson/name",
        "/AnnotatedECG/definition/relativeTimepoint/code",
        "/AnnotatedECG/definition/relativeTimepoint/componentOf/pauseQuantity",
        "/AnnotatedECG/definition/relativeTimepoint/componentOf/protocolTimepointEvent/code",
        "/AnnotatedECG/component[0]/series/effectiveTime/low",
        "/AnnotatedECG/component[0]/series/effectiveTime/high",
        "/AnnotatedECG/component[1]/series/effectiveTime/low",
        "/AnnotatedECG/component[1]/series/effectiveTime/high",
        "/AnnotatedECG/component[2]/series/effectiveTime/low",
        "/AnnotatedECG/component[2]/series/effectiveTime/high",
        "/AnnotatedECG/controlVariable[0]/relatedObservation/code",
        "/AnnotatedECG/controlVariable[0]/relatedObservation/value",
        "/AnnotatedECG/controlVariable[1]/relatedObservation/code",
        "/AnnotatedECG/controlVariable[1]/relatedObservation/value",
        "/AnnotatedECG/controlVariable[2]/relatedObservation/code",
        "/AnnotatedECG/controlVariable[2]/relatedObservation/value",
    };
    // The reference stays valid until static objects are destroyed at exit, so callers can loop
    // over it without a copy.
    return paths;
}

} // namespace ZEVO::PluginSystem
