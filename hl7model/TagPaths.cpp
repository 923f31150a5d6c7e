/*
 * Turns the text that addresses a value in the tree into pieces a tree walk can use.
 * MapAbbreviationToXPath rewrites a short key as a full path, using a table built on first use and
 * a list of attribute suffixes. ParseXPath takes the front off such a path and writes the rest
 * back, so a long path is consumed over several calls. Both work on plain text and never look at a
 * tag, so a path that names nothing still parses.
 */
#include "hl7model/TagPaths.h"

#include "hl7model/TessarkText.h"

#include <map>
#include <utility>
#include <vector>

namespace {

// Characters up to the first of stops (or to the end), removed from text.
std::string TakeUntil(std::string& text, const char* stops)
{
    // The stop character itself stays at the front of text, and ParseXPath decides by it what
    // comes next. Without a stop the whole text is taken and text ends up empty.
    const std::size_t end = text.find_first_of(stops);
    std::string taken = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end);
    return taken;
}

// A bracketed index at the start of text ("[3]..."), removed from text with its brackets.
std::string TakeIndex(std::string& text)
{
    // Drops the opening bracket without testing for it, so the caller must have seen "[" at the
    // front.
    text.erase(0, 1);
    const std::size_t end = text.find(']');
    // With no closing bracket everything left counts as the index and nothing remains to parse.
    // The index is not checked to be a number here.
    if (end == std::string::npos) {
        std::string taken = text;
        text.clear();
        return taken;
    }
    std::string taken = text.substr(0, end);
    text.erase(0, end + 1);
    return taken;
}

const std::map<std::string, std::string>& Abbreviations()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Keys must be upper case and free of the suffixes in kSuffixes, because the
    // lookup happens after upper-casing and suffix removal.
    static const std::map<std::string, std::string> table = [] {
        const std::string te = "/AnnotatedECG/componentOf/timePointEvent";
        const std::string sa = te + "/componentOf/subjectAssignment";
        const std::string ts = sa + "/subject/trialSubject";
        const std::string psn = ts + "/subjectDemographicPerson";
        const std::string ct = sa + "/componentOf/clinicalTrial";
        const std::string protocol = ct + "/componentOf/clinicalTrialProtocol";
        // Repeated children carry a fixed [0], so an abbreviation reaches only the first of them.
        const std::string site = ct + "/location[0]/trialSite";
        const std::string investigator = ct + "/responsibleParty[0]/trialInvestigator";
        const std::string sponsor = ct + "/author/clinicalTrialSponsor/sponsorOrganization";
        const std::string rtp = "/AnnotatedECG/definition/relativeTimePoint";
        const std::string series = "/AnnotatedECG/component[0]/series";
        const std::string recorder = series + "/author/seriesAuthor";
        const std::string derived = series + "/derivation[0]/derivedSeries/author/seriesAuthor";
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"SUBJECT_ID", ts + "/id"},
            {"SUBJECT_RACE_CODE", psn + "/raceCode"},
            {"SUBJECT_GENDER_CODE", psn + "/administrativeGenderCode"},
            {"SUBJECT_NAME", psn + "/name"},
            {"SUBJECT_DOB", psn + "/birthTime"},
            {"PROTOCOL_ID", ct + "/id"},
            // Spelled with a capital letter as it always was; names are compared ignoring case.
            {"CLINICAL_TRIAL_CODE", sa + "/componentOf/ClinicalTrial/id"},
            {"PROTOCOL_NAME", ct + "/title"},
            {"CLINICAL_TRIAL_PROTOCOL_ID", protocol + "/id"},
            {"CLINICAL_TRIAL_PROTOCOL_NAME", protocol + "/title"},
            {"VISIT_CODE", te + "/code"},
            {"VISIT_REASON_CODE", te + "/reasonCode"},
            {"VISIT_PERFORMER_ID", te + "/performer/studyEventPerformer/id"},
            {"VISIT_PERFORMER_NAME", te + "/performer/studyEventPerformer/assignedPerson/name"},
            {"RELATIVE_TIMEPOINT_CODE", rtp + "/code"},
            {"RELATIVE_TIMEPOINT_PAUSEQUANTITY", rtp + "/componentOf/pauseQuantity"},
            {"REFERENCE_EVENT_CODE",
             rtp + "/componentOf/protocolTimePointEvent/component/referenceEvent/code"},
            {"CLINICAL_TRIAL_SITE_ID", site + "/id"},
            {"SITE_ID", site + "/id"},
            {"CLINICAL_TRIAL_SITE_NAME", site + "/location/name"},
            {"CLINICAL_TRIAL_INVESTIGATOR_ID", investigator + "/id"},
            {"CLINICAL_TRIAL_INVESTIGATOR_NAME", investigator + "/investigatorPerson/name"},
            {"CLINICAL_TRIAL_SPONSOR_ID", sponsor + "/id"},
            {"ECG_NO1_DATETIME", series + "/effectiveTime/low/@value"},
            {"SERIES_RECORDER_MODELNAME", recorder + "/manufacturedSeriesDevice/manufacturerModelName"},
            {"SERIES_RECORDER_SOFTWARENAME", recorder + "/manufacturedSeriesDevice/softwareName"},
            {"SERIES_RECORDER_MANUFACTURER", recorder + "/manufacturerOrganization/name"},
            {"SERIES_RECORDER_ID", recorder + "/id"},
            {"SERIES_PERFORMER_ID", series + "/secondaryPerformer[0]/seriesPerformer/id"},
            {"DERIVED_SERIES_RECORDER_MODELNAME",
             derived + "/manufacturedSeriesDevice/manufacturerModelName"},
            {"DERIVED_SERIES_RECORDER_SOFTWARENAME",
             derived + "/manufacturedSeriesDevice/softwareName"},
            {"DERIVED_SERIES_RECORDER_MANUFACTURER", derived + "/manufacturerOrganization/name"},
            {"DERIVED_SERIES_RECORDER_ID", derived + "/id"},
            {"SITENAME", site + "/location/name"},
            {"SITEID", site + "/id/@extension"},
            {"SITEOID", site + "/id/@root"},
            {"SPONSORNAME", sponsor + "/name"},
            {"SPONSORID", sponsor + "/id/@extension"},
            {"SPONSOROID", sponsor + "/id/@root"},
            {"INVESTIGATORNAME", investigator + "/investigatorPerson/name"},
            {"INVESTIGATORID", investigator + "/id/@extension"},
            {"INVESTIGATOROID", investigator + "/id/@root"},
            {"CTRIALID", ct + "/id/@extension"},
            {"CTRIALOID", ct + "/id/@root"},
            {"CTRIALPROTOCOLID", protocol + "/id/@extension"},
            {"CTRIALPROTOCOLOID", protocol + "/id/@root"},
            {"VISITID", te + "/code/@code"},
            {"VISITCSYSTEM", te + "/code/@codeSystem"},
            {"SUBJECTID", ts + "/id/@extension"},
            {"SUBJECTOID", ts + "/id/@root"},
            {"SUBJECTNAME", psn + "/name"},
            {"SUBJECTDOB", psn + "/birthTime/@value"},
        };
        // The map holds one entry per key: if two rows shared a key, only one of them would
        // survive, without any message.
        return std::map<std::string, std::string>(rows.begin(), rows.end());
    }();
    return table;
}

// Attribute suffixes in the order they are tested: "_@CODESYSTEMNAME" before "_@CODESYSTEM"
// before "_@CODE", so that the longer suffix is cut off whole.
const std::pair<const char*, const char*> kSuffixes[] = {
    {"_@EXTENSION", "/@extension"},
    {"_@ROOT", "/@root"},
    {"_@CODESYSTEMNAME", "/@codeSystemName"},
    {"_@CODESYSTEM", "/@codeSystem"},
    {"_@CODE", "/@code"},
    {"_@DISPLAYNAME", "/@displayName"},
    {"_@VALUE", "/@value"},
    {"_@UNIT", "/@unit"},
    {"_@INCLUSIVE", "/@inclusive"},
};

} // namespace

// Works through a copy in a fixed order: name, index, attribute, then child and its index.
// "/AnnotatedECG/component[0]/series/code/@code" gives name "AnnotatedECG", child "component" and
// childIndex "0", and leaves "/series/code/@code" in *path. The child is no longer part of what is
// left.
bool ParseXPath(std::string* path, std::string* name, std::string* child, std::string* attribute,
                std::string* index, std::string* childIndex)
{
    name->clear();
    child->clear();
    attribute->clear();
    index->clear();
    childIndex->clear();
    std::string rest = *path;
    // Any number of leading slashes is skipped, and a path without one is accepted too. On failure
    // *path keeps its old text, though the outputs are already empty.
    const std::size_t first = rest.find_first_not_of('/');
    if (first == std::string::npos)
        return false;
    rest.erase(0, first);

    *name = TakeUntil(rest, "/[@");
    if (!rest.empty() && rest[0] == '[')
        *index = TakeIndex(rest);
    // An attribute ends the path: it takes all remaining text, so "xsi:type" stays whole and no
    // child is found. A rest such as "/@code" parses as well, with an empty name and attribute
    // "code".
    if (!rest.empty() && rest[0] == '@') {
        *attribute = rest.substr(1);
        rest.clear();
    } else if (rest.size() >= 3 && rest.compare(0, 2, "/@") == 0) {
        *attribute = rest.substr(2);
        rest.clear();
    }
    // An attribute after the second step is not split off here; it stays in *path for the next
    // call.
    if (!rest.empty() && rest[0] == '/') {
        rest.erase(0, 1);
        *child = TakeUntil(rest, "/[@");
    }
    if (!rest.empty() && rest[0] == '[')
        *childIndex = TakeIndex(rest);
    *path = rest;
    return true;
}

std::string MapAbbreviationToXPath(const char* key)
{
    // A null key is handled as an empty one and gives an empty path.
    std::string text = key ? key : "";
    if (text.empty() || text[0] == '/')
        return text;
    // Done after the test for a path, so that a path keeps its letter case while a key matches the
    // upper-case table and suffixes.
    text = TessarkText::ToUpper(text);

    std::string attributeStep;
    // Runs through all suffixes without stopping at a match and removes them wherever they occur
    // in the key, not just at its end. If several different ones are present, the last in table
    // order supplies the attribute step.
    for (const auto& [suffix, step] : kSuffixes) {
        const std::string s = suffix;
        bool found = false;
        // Searches again from the start after each removal; the loop ends because the text gets
        // shorter every time.
        for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s)) {
            text.erase(at, s.size());
            found = true;
        }
        if (found)
            attributeStep = step;
    }

    const auto& table = Abbreviations();
    const auto entry = table.find(text);
    // "subject_id_@root" becomes "SUBJECT_ID" plus "/@root", which gives the trialSubject path
    // ending in "/id/@root", the same result as "SUBJECTOID".
    return (entry == table.end() ? std::string() : entry->second) + attributeStep;
}
