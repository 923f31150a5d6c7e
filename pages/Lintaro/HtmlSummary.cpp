/*
 * Turns the study index, document headers and loaded ECG data into lists of placeholder and HTML
 * pairs, and merges such a list into a template. One builder per summary gathers the data; those
 * that look a document up derive its keys with KeysOf, the same call the index uses when filing.
 * Document text passes through Escape while the fragments are built, because Fill inserts values
 * exactly as they are and cannot tell markup from data afterwards. LoadTemplate supplies the text
 * for Fill, with its resource references already pointing into the template folder. Nothing is
 * kept between calls.
 */
#include "pages/Lintaro/HtmlSummary.h"

#include "core/Folders.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotation.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/SeriesElements.h"
#include "hl7model/TessarkHeader.h"

#include <boost/algorithm/string/replace.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace ZEVO::Lintaro::HtmlSummary {

namespace {

namespace T = ZEVO::TESSARK;

std::string Count(std::size_t n)
{
    return std::to_string(n);
}

// "05-Mar-2004 10:22:31" from an HL7 time stamp; the stored text when it does not decode.
std::string TimeText(const std::string& stored)
{
    // Decoding and both Format calls share the try block, so a failure in any of them yields the
    // stored text whole, never half a date. That text may hold anything the document contained, so
    // the caller escapes the result.
    try {
        const CFdaDateTime time(stored.c_str());
        return time.Format("%d-%b-%Y") + " " + time.Format("%H:%M:%S%F");
    } catch (const std::exception&) {
        return stored;
    }
}

// The header value at path, or "N/A" when it is empty. Reading creates nothing.
std::string HeaderValue(CAnnotatedECG& header, const char* path, const char* missing)
{
    std::string value;
    header.GetTag(path, &value, missing);
    return value;
}

// Builds "code : value (unit)", a line break in the source, then the protocol event's code. With
// code A, value 2 and unit h the first part reads "A : 2 (h)". The two codes fall back to "N/A",
// while value and unit fall back to nothing, which leaves "A :  ()". The CR LF is plain white
// space in HTML, so it does not start a new line on the page.
std::string DosageText(CAnnotatedECG& header)
{
    const std::string point = "/AnnotatedECG/definition/relativeTimePoint";
    // Each concatenated path is a temporary that lives until the end of the whole return
    // expression, so the pointer from c_str() stays valid during its HeaderValue call.
    return Escape(HeaderValue(header, (point + "/code/@code").c_str(), "N/A")) + " : "
        + Escape(HeaderValue(header, (point + "/componentOf/pauseQuantity/@value").c_str(), ""))
        + " (" + Escape(HeaderValue(header, (point + "/componentOf/pauseQuantity/@unit").c_str(), ""))
        + ")\r\n"
        + Escape(HeaderValue(header, (point + "/componentOf/protocolTimePointEvent/code/@code").c_str(), "N/A"));
}

// Three labelled lines about the device that recorded the series. The labels stand even when their
// values are empty; only the ID part is left out, and then the device line still gets its break.
std::string MachineText(CSeries& series)
{
    CSeriesAuthor& author = series.author.seriesAuthor;
    std::string text = "DEVICE: " + Escape(author.manufacturedSeriesDevice.manufacturerModelName.text);
    const std::string id = author.id.extension;
    text += id.empty() ? std::string("<br/>") : " (ID: " + Escape(id) + ")<br/>";
    text += "SOFTWARE: " + Escape(author.manufacturedSeriesDevice.softwareName.text) + "<br/>";
    text += "ORGANIZATION: " + Escape(author.manufacturerOrganization.name.text) + "<BR/>";
    return text;
}

// "LOW PASS: cutoff 150Hz<BR/>" for each control variable: its code, then its components'
// display names and values.
std::string FilterText(CSeries& series)
{
    std::string text;
    for (std::size_t i = 0; i < series.controlVariable.size(); ++i) {
        CControlVariable& variable = series.controlVariable[i].controlVariable;
        text += Escape(variable.code.code) + ": ";
        for (std::size_t j = 0; j < variable.component.size(); ++j) {
            CControlVariable& component = variable.component[j].controlVariable;
            // The separator goes before every component but the first, so a variable with two
            // components reads "code: name value, name value" with no trailing comma.
            if (j > 0)
                text += ", ";
            text += Escape(component.code.displayName) + " ";
            // Only a quantity (PQ) and a string (ST) have a value printed here. A component of
            // another type still shows its display name, so the reader sees that it exists.
            const std::string type = component.value.GetType();
            if (type == "PQ")
                text += Escape(component.value.quantity.value) + Escape(component.value.quantity.unit);
            else if (type == "ST")
                text += Escape(component.value.text.text);
        }
        text += "<BR/>";
    }
    return text;
}

// One line for each lead that is present; null channels are skipped. The scale is the reciprocal
// of the resolution, so a resolution of 200 prints as "Scale: 0.005".
std::string LeadText(const ZEVO::CECG& ecg)
{
    std::string text;
    for (const auto& channel : ecg) {
        if (!channel)
            continue;
        // A stream prints the short form "0.005", where std::to_string would give "0.005000". It
        // is made anew for each channel, so no text carries over from the lead before.
        std::ostringstream scale;
        scale << 1.0f / static_cast<float>(channel->m_resolution);
        text += "Lead name: " + Escape(channel->m_lead.m_label) + " - Scale: " + scale.str() + " - "
            + std::to_string(channel->m_samples.size()) + " samples at " + std::to_string(channel->m_sampleRate)
            + "HZ <BR/>";
    }
    return text;
}

// Collects the interpretation statements and summaries of the first annotation set only, in the
// set's own order, one per line. Later sets are not searched. Without a first set, or when its
// pointer is null, the result is empty and the placeholder simply disappears from the page.
std::string InterpretationText(const ZEVO::CECG& ecg)
{
    std::string text;
    if (ecg.m_annotationSets.empty() || !ecg.m_annotationSets.front())
        return text;
    const ZEVO::CECGAnnotationSet& set = *ecg.m_annotationSets.front();
    for (auto it = set.begin(); it != set.end(); ++it) {
        const ZEVO::CECGAnnotation* annotation = it->get();
        if (annotation != nullptr
            && (annotation->m_id.m_code == ZEVO::AnnotationType::INTERPRETATION_STATEMENT
                || annotation->m_id.m_code == ZEVO::AnnotationType::INTERPRETATION_SUMMARY))
            text += Escape(annotation->m_text) + "<BR/>";
    }
    return text;
}

// Writes up to three headed blocks: the annotating person, the device and the authoring
// organization. Each block is tested on its own, so an author with only a device gets no empty
// "Annotator" heading.
std::string AuthorText(CAssignedAuthor& author)
{
    std::string text;
    CAssignedEntity& entity = author.assignedEntity;
    CPerson& person = entity.assignedAuthorType.assignedPerson;
    if (!person.empty())
        text += "<BR/><B>Annotator</B><BR/>" + Escape(person.name.GetName()) + " ";
    CDeviceEx& device = entity.assignedAuthorType.assignedDevice;
    if (!device.empty()) {
        text += "<BR/><B>Device</B><BR/>";
        // The size test must come before the element access, since the device may carry no id at
        // all. Only the first id is shown.
        if (device.id.size() > 0 && !device.id[0].empty())
            text += Escape(device.id[0].root) + " - " + Escape(device.id[0].extension) + "<BR/>";
        if (!device.manufacturerModelName.empty())
            text += Escape(device.manufacturerModelName.text) + "<BR/>";
        if (!device.softwareName.text.empty())
            text += Escape(device.softwareName.text) + "<BR/>";
        const std::string maker = device.playedManufacturedDevice.manufacturerOrganization.name.text;
        if (!maker.empty())
            text += Escape(maker) + "<BR/>";
    }
    COrganizationEx& organization = entity.representedAuthoringOrganization;
    if (!organization.empty()) {
        text += "<BR/><B>Authoring Organization</B><BR/>";
        if (!organization.id.empty())
            text += Escape(organization.id.root) + " " + Escape(organization.id.extension) + "<BR/>";
        text += Escape(organization.name.text);
    }
    return text;
}

} // namespace

// Works in one pass over the characters, so the ampersand of an inserted reference is never
// escaped again: "a<b&c" becomes "a&lt;b&amp;c". Bytes outside the five special characters are
// copied unchanged, which keeps UTF-8 text whole. Call it once per text; a second call would turn
// "&lt;" into "&amp;lt;".
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Jumps from one percent sign to the next and copies the text between them. For "100% of %SBJ_ID%"
// with the value 7, the percent at 3 matches no name and is copied, then the one at 8 matches, 7
// is written and the scan goes on at 16, the end: "100% of 7".
std::string Fill(const std::string& templateText, const Values& values)
{
    std::string out;
    out.reserve(templateText.size());
    std::size_t at = 0;
    while (at < templateText.size()) {
        const std::size_t percent = templateText.find('%', at);
        if (percent == std::string::npos) {
            out.append(templateText, at, std::string::npos);
            break;
        }
        out.append(templateText, at, percent - at);
        // The first entry that matches wins, so with a duplicate name the earlier value is used.
        // The empty-name test is needed because an empty name would match at every percent sign
        // and move the position by nothing, so the loop would never end.
        const Values::value_type* match = nullptr;
        for (const auto& value : values)
            if (!value.first.empty() && templateText.compare(percent, value.first.size(), value.first) == 0) {
                match = &value;
                break;
            }
        if (match != nullptr) {
            out += match->second;
            at = percent + match->first.size();
        } else {
            // Moves past this one character only, not to the next percent sign, so a placeholder
            // right behind a stray percent is still found: "%%SBJ_ID%" gives "%" and then the
            // value.
            out += '%';
            at = percent + 1;
        }
    }
    return out;
}

std::string TemplateFolder()
{
    std::string folder;
    ZEVO::Core::GetModuleDir(nullptr, folder);
    return folder + "/HtmlDetails/";
}

// An empty result stands for a file that cannot be opened, a read error, and a file that really is
// empty; the caller cannot tell these apart.
std::string LoadTemplate(const std::string& folder, const std::string& fileName)
{
    std::ifstream file(folder + fileName, std::ios::binary);
    if (!file)
        return std::string();
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::string();
    // Both searches are literal and mind the case, so a template must write url(' with the single
    // quote and SRC=" in capitals to be adjusted. With the folder "/x/HtmlDetails/", url('a.png')
    // becomes url('/x/HtmlDetails/a.png'). A reference that is already absolute gets the prefix
    // too, so templates must use relative ones.
    boost::algorithm::replace_all(text, "url('", "url('" + folder);
    boost::algorithm::replace_all(text, "SRC=\"", "SRC=\"" + folder);
    return text;
}

Values RootValues(const StudyIndex& index)
{
    StudyIndex::StringList trials;
    index.GetTrials(trials);
    return {{"%TOT_NUM_TRIALS%", Count(trials.size())}, {"%LIST_OF_TRIALS%", List(trials)}};
}

// The key comes from the caller and must be spelled as KeysOf produces it, including its fallback
// text. An unknown trial gives counts of 0 and empty lists rather than an error.
Values TrialValues(const StudyIndex& index, const std::string& trialKey)
{
    // The container types decide the totals: a subject filed under two sites is in the subject
    // list twice and counts as 2, while a visit shared by many subjects is in the set once and
    // counts as 1.
    StudyIndex::StringList subjects, sites, investigators;
    StudyIndex::StringSet visits;
    index.GetTrialSubjects(trialKey, subjects);
    index.GetTrialSites(trialKey, sites);
    index.GetTrialInvestigators(trialKey, investigators);
    index.GetTrialVisits(trialKey, visits);
    int fewest = 0, most = 0;
    std::string fewestSubject, mostSubject;
    // These calls always overwrite both outputs. For a trial the index does not hold, the text
    // below reads "MIN: 0 for subject " with no name after it.
    index.GetFewestECGsSubject(trialKey, fewest, fewestSubject);
    index.GetMostECGsSubject(trialKey, most, mostSubject);
    return {
        {"%TRIALCODE%", Escape(trialKey)},
        {"%TOT_SBJ_NUM%", Count(subjects.size())},
        {"%LIST_OF_SBJ%", List(subjects)},
        {"%TOT_NUM_SITES%", Count(sites.size())},
        {"%LIST_OF_SITES%", List(sites)},
        {"%TOT_NUM_INVES%", Count(investigators.size())},
        {"%LIST_OF_INVES%", List(investigators)},
        {"%TOT_NUM_VISIT%", Count(visits.size())},
        {"%LIST_OF_VISIT%", List(visits)},
        {"%TOT_ECG_NUM%", std::to_string(index.CountTrialECGs(trialKey))},
        {"%LIST_OF_ECG%", "MIN: " + std::to_string(fewest) + " for subject " + Escape(fewestSubject) + "<BR/>"
                              + "MAX: " + std::to_string(most) + " for subject " + Escape(mostSubject)},
    };
}

// Counts and lists come from the index, while name and address come from this one document's
// header. Other documents of the same site may carry a different name; the selected one decides.
Values SiteValues(const StudyIndex& index, ZEVO::CECGDocument& document)
{
    CAnnotatedECG& header = document.m_annotatedECG;
    const StudyKeys keys = KeysOf(header);
    StudyIndex::StringList subjects;
    StudyIndex::StringSet visits;
    index.GetSiteSubjects(keys.m_trial, keys.m_site, subjects);
    index.GetSiteVisits(keys.m_trial, keys.m_site, visits);
    return {
        {"%SITE_ID%", Escape(keys.m_site)},
        {"%SITE_NAME%", Escape(T::Site::GetName(header, ""))},
        {"%SITE_ADD%", Escape(T::Site::GetAddress(header, ""))},
        {"%TOT_NUM_ECG%", std::to_string(index.CountSiteECGs(keys.m_trial, keys.m_site))},
        {"%LIST_OF_ECG%", ""},
        {"%TOT_SBJ_NUM%", Count(subjects.size())},
        {"%LIST_OF_SBJ%", List(subjects)},
        {"%TOT_NUM_VISIT%", Count(visits.size())},
        {"%LIST_OF_VISIT%", List(visits)},
    };
}

// The index supplies the visits filed under this document's trial, site and subject; the personal
// details are read from its header alone. The same subject under another site is not included.
Values SubjectValues(const StudyIndex& index, ZEVO::CECGDocument& document)
{
    CAnnotatedECG& header = document.m_annotatedECG;
    const StudyKeys keys = KeysOf(header);
    StudyIndex::SubjectVisits visits;
    index.GetSubjectVisits(keys.m_trial, keys.m_site, keys.m_subject, visits);
    // Two columns built together: each visit stands on the line of its first recording.
    std::string visitColumn = "<br/>";
    // Both columns must receive the same number of breaks, or visits and recordings drift apart.
    // Visit V1 with recordings A and B adds "V1" and three breaks to the left, and A, B and three
    // breaks to the right: V1 stands beside A, an empty line beside B, and a blank line closes the
    // visit in both.
    std::string ecgColumn = "<br/>";
    std::size_t recordings = 0;
    for (const auto& visit : visits) {
        visitColumn += Escape(visit.first);
        for (const std::string& text : visit.second) {
            visitColumn += "<br/>";
            ecgColumn += Escape(text) + "<br/>";
            ++recordings;
        }
        visitColumn += "<br/>";
        ecgColumn += "<br/>";
    }
    return {
        {"%SBJ_ID%", Escape(keys.m_subject)},
        {"%SBJ_NAME%", Escape(T::Subject::GetFullName(header, "N/A"))},
        {"%SBJ_DOB%", Escape(T::Subject::GetDob(header, "%d-%b-%Y", "N/A"))},
        {"%SBJ_AGE%", Escape(T::Subject::GetAge(header, "N/A"))},
        {"%SBJ_SEX%", Escape(T::Subject::GetGender(header, "N/A"))},
        {"%SBJ_RACE%", Escape(T::Subject::GetRaceCode(header, "N/A"))},
        {"%LIST_OF_ECG%", ecgColumn},
        {"%LIST_OF_VISIT%", visitColumn},
        {"%TOT_NUM_VISIT%", Count(visits.size())},
        {"%TOT_ECG_NUM%", Count(recordings)},
    };
}

// The subject list covers every site of the trial, since a visit is looked up by trial and visit
// key alone. Reason, dosage and subject id describe only the selected document.
Values VisitValues(const StudyIndex& index, ZEVO::CECGDocument& document)
{
    CAnnotatedECG& header = document.m_annotatedECG;
    const StudyKeys keys = KeysOf(header);
    StudyIndex::StringSet subjects;
    index.GetVisitSubjects(keys.m_trial, keys.m_visit, subjects);
    return {
        {"%VISIT_ID%", Escape(keys.m_visit)},
        {"%REASON_CODE%", Escape(T::Visit::GetReasonCode(header, "N/A"))},
        {"%SBJ_ID%", Escape(keys.m_subject)},
        {"%DOSAGE_DETAILS%", DosageText(header)},
        {"%TOT_SBJ_NUM%", Count(subjects.size())},
        {"%LIST_OF_SBJ%", List(subjects)},
    };
}

// The HL7 series may be null. Then time, device and filter details are blank, while the lead and
// interpretation texts still come from the ECG itself. A derived series shows no time even when
// its series element has one.
Values TimeSessionValues(bool primary, ZEVO::CECG& ecg)
{
    CSeries* series = ecg.m_series;
    Values values = {
        {"%SERIES_NAME%", primary ? "SERIES:" : "DERIVED SERIES"},
        {"%TIME_SESSION%",
         primary && series != nullptr ? Escape(TimeText(series->effectiveTime.low.value)) : std::string()},
        {"%MACHINE_DETAILS%", series != nullptr ? MachineText(*series) : std::string()},
        {"%FILTER_DETAILS%", series != nullptr ? FilterText(*series) : std::string()},
        {"%TOT_NUM_SEQ%", Count(ecg.size())},
        {"%LIST_OF_SEQ%", LeadText(ecg)},
        {"%LIST_OF_INT%", InterpretationText(ecg)},
    };
    return values;
}

// Builds the whole block as a single value: type, activity time, methods, then each author in
// document order.
Values AnnotationSetValues(ZEVO::CECGAnnotationSet& set)
{
    CFdaAnnotationSet* element = set.m_annotationSet;
    if (element == nullptr)
        return {};
    std::string text = "TYPE: " + Escape(element->code.code) + "<BR/>";
    text += "ACTIVITY TIME: ";
    try {
        // A time that does not decode leaves the label with nothing after it, unlike TimeText,
        // which falls back to the stored text. The date and time are joined before they are
        // appended, so an exception cannot leave a partial one in the block.
        const CFdaDateTime time(element->activityTime.value.c_str());
        if (time.IsValid())
            text += Escape(time.Format("%d-%b-%Y") + " " + time.Format("%H:%M:%S%F"));
    } catch (const std::exception&) {
    }
    text += "<BR/>METHOD: ";
    const std::size_t methods = element->methodCode.size();
    for (std::size_t i = 0; i < methods; ++i) {
        // A single method stays beside its label; with two or more, each goes on an indented line
        // of its own.
        if (methods > 1)
            text += "<BR/>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
        text += Escape(element->methodCode[i].code);
    }
    text += "<BR/>";
    for (std::size_t i = 0; i < element->author.size(); ++i)
        text += AuthorText(element->author[i]);
    text += "<BR/>";
    return {{"%ANNOTATIONSET_DETAILS%", text}};
}

// Label and text are escaped separately and joined by a space, which stays even when one of them
// is empty.
Values AnnotationValues(const ZEVO::CECGAnnotation& annotation)
{
    return {{"%ANNOTATION_DETAILS%", Escape(annotation.m_id.m_label) + " " + Escape(annotation.m_text) + "<BR/>"}};
}

} // namespace ZEVO::Lintaro::HtmlSummary
