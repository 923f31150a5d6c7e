/*
 * Keeps a tree of trials, sites, subjects, visits and recording texts, together with use counts
 * that tell when a branch may go. AddDocument takes the keys from the header once and remembers
 * them with the recording texts, and RemoveDocument undoes exactly that record without reading the
 * document again. The tree, the counts and the per-document records must change together, as
 * removal relies on all of them agreeing. The queries only walk the tree, and most append to what
 * the caller's container already holds.
 */
#include "pages/Lintaro/StudyIndex.h"

#include "ecgmodel/CECGDocument.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <boost/algorithm/string/trim.hpp>

namespace ZEVO::Lintaro {

namespace {

namespace T = ZEVO::TESSARK;

// The id extension, else the root, else the missing text.
template <class GetId, class GetRoot>
std::string IdOrRoot(CAnnotatedECG& header, GetId getId, GetRoot getRoot, const char* missing)
{
    // Asking for the extension with an empty default is what reveals that it is missing; the
    // missing text is passed only to the second call, so it appears when both are absent.
    std::string key = getId(header, "");
    if (key.empty())
        key = getRoot(header, missing);
    return key;
}

// Adds up the distinct recording texts of each visit. Two recordings with the same text in one
// visit are one element of the set and count as 1.
int CountECGs(const StudyIndex::SubjectVisits& visits)
{
    int count = 0;
    for (const auto& visit : visits)
        count += static_cast<int>(visit.second.size());
    return count;
}

// Sums over the subjects of a site through the overload above; the map type of the argument
// selects which of the two runs.
int CountECGs(const StudyIndex::SiteEntry& site)
{
    int count = 0;
    for (const auto& subject : site)
        count += CountECGs(subject.second);
    return count;
}

} // namespace

// Reads header values only, so the same header gives the same keys each time. A change to a
// fallback or to the trimming here affects filing and look-up alike, which is why neither may
// build keys by itself.
StudyKeys KeysOf(CAnnotatedECG& header)
{
    StudyKeys keys;
    keys.m_trial = IdOrRoot(header, T::Study::GetId, T::Study::GetOID, "MISSING_CLINICAL_TRIAL");
    keys.m_subject = IdOrRoot(header, T::Subject::GetId, T::Subject::GetOID, "MISSING_SUBJECT_ID");
    keys.m_site = IdOrRoot(header, T::Site::GetId, T::Site::GetOID, "MISSING_SITE_ID");
    keys.m_investigator = IdOrRoot(header, T::Investigator::GetId, T::Investigator::GetOID, "");
    // Trimming follows the fallback, so an investigator made of blanks ends up empty, and
    // AddDocument then files none.
    boost::algorithm::trim(keys.m_investigator);
    keys.m_visit = T::Visit::GetCode(header, "MISSING_VISIT_ID");
    boost::algorithm::trim(keys.m_visit);
    return keys;
}

std::string RecordingText(CAnnotatedECG& header, unsigned seriesIndex)
{
    std::string text = T::Waveform::GetRecordingStartDateTime(header, "%d-%b-%Y %H:%M:%S", seriesIndex, "");
    // A lone space is treated like no start time, so the series identifier is used instead of an
    // entry that looks blank. The index counts from 0.
    if (text.empty() || text == " ")
        text = T::Waveform::GetId(header, seriesIndex, "");
    return text;
}

void StudyIndex::AddDocument(ZEVO::CECGDocument* document)
{
    if (document == nullptr || m_documents.count(document) != 0)
        return;
    CAnnotatedECG& header = document->m_annotatedECG;
    // Creates the record even when the document declares no recordings; it then counts as
    // contained but adds no trial. References into a std::map survive later insertions, so filed
    // and keys stay valid through the loop.
    Filed& filed = m_documents[document];
    filed.keys = KeysOf(header);
    const StudyKeys& keys = filed.keys;
    // Every recording the document declares, loaded or not: the index never loads waveforms.
    for (unsigned i = 0; i < document->m_expectedECGs; ++i) {
        const std::string text = RecordingText(header, i);
        TrialEntry& trial = m_trials[keys.m_trial];
        if (!keys.m_investigator.empty()) {
            trial.m_investigators.insert(keys.m_investigator);
            // Counted once per recording, not per document: a document with three recordings adds
            // 3, and its removal takes off 3 in the same way.
            ++m_investigatorUses[{keys.m_trial, keys.m_investigator}];
        }
        trial.m_sites[keys.m_site][keys.m_subject][keys.m_visit].insert(text);
        // The set above holds a text once however often it is filed, so this count carries the
        // repeats. Two documents filing the same text under the same keys leave one entry with a
        // count of 2, and removing one of them keeps the entry.
        ++m_recordingUses[{keys.m_trial, keys.m_site, keys.m_subject, keys.m_visit, text}];
        filed.texts.push_back(text);
    }
}

// Uses the address as a key only and works from the stored keys and texts, so a header changed
// since filing makes no difference. An address that is not held, null included, changes nothing.
void StudyIndex::RemoveDocument(const ZEVO::CECGDocument* document)
{
    const auto found = m_documents.find(document);
    if (found == m_documents.end())
        return;
    const StudyKeys& keys = found->second.keys;
    for (const std::string& text : found->second.texts) {
        // Found anew for each text. A text not yet released still holds a use, so its trial, site,
        // subject and visit are all present and the look-ups below cannot miss.
        const auto trial = m_trials.find(keys.m_trial);
        if (!keys.m_investigator.empty()) {
            const auto uses = m_investigatorUses.find({keys.m_trial, keys.m_investigator});
            if (--uses->second == 0) {
                m_investigatorUses.erase(uses);
                trial->second.m_investigators.erase(keys.m_investigator);
            }
        }
        const auto uses = m_recordingUses.find({keys.m_trial, keys.m_site, keys.m_subject, keys.m_visit, text});
        if (--uses->second == 0) {
            m_recordingUses.erase(uses);
            // Nothing is created by these subscripts, as the branch exists while its count was
            // above 0. Pruning runs from the leaf upwards, because a parent can only be seen to be
            // empty once its child is gone. Each erase ends the life of the reference below it, so
            // visit must not be used after its subject entry is erased.
            SiteEntry& site = trial->second.m_sites[keys.m_site];
            SubjectVisits& subject = site[keys.m_subject];
            StringSet& visit = subject[keys.m_visit];
            visit.erase(text);
            if (visit.empty())
                subject.erase(keys.m_visit);
            if (subject.empty())
                site.erase(keys.m_subject);
            if (site.empty())
                trial->second.m_sites.erase(keys.m_site);
        }
        // The trial goes last, when neither sites nor investigators remain; the iterator is not
        // used again after that.
        if (trial->second.m_sites.empty() && trial->second.m_investigators.empty())
            m_trials.erase(trial);
    }
    // Must stay at the end: keys and the loop's texts are references into this record.
    m_documents.erase(found);
}

// The four containers are emptied together; a count left behind would keep a text alive after its
// last document is removed.
void StudyIndex::Clear()
{
    m_trials.clear();
    m_documents.clear();
    m_recordingUses.clear();
    m_investigatorUses.clear();
}

// The pointer leads into the map and holds until that trial is removed or the index is cleared.
// Null means unknown, which the callers turn into empty results.
const StudyIndex::TrialEntry* StudyIndex::FindTrial(const std::string& trial) const
{
    const auto it = m_trials.find(trial);
    return it == m_trials.end() ? nullptr : &it->second;
}

const StudyIndex::SiteEntry* StudyIndex::FindSite(const std::string& trial, const std::string& site) const
{
    const TrialEntry* entry = FindTrial(trial);
    if (entry == nullptr)
        return nullptr;
    const auto it = entry->m_sites.find(site);
    return it == entry->m_sites.end() ? nullptr : &it->second;
}

// Appends in key order and does not clear out first, so pass an empty list to get only the trials.
void StudyIndex::GetTrials(StringList& out) const
{
    for (const auto& trial : m_trials)
        out.push_back(trial.first);
}

// Order is by site first, then by subject within the site: S3 under site 1 comes before S1 under
// site 2.
void StudyIndex::GetTrialSubjects(const std::string& trial, StringList& out) const
{
    if (const TrialEntry* entry = FindTrial(trial))
        for (const auto& site : entry->m_sites)
            for (const auto& subject : site.second)
                out.push_back(subject.first);
}

void StudyIndex::GetTrialSites(const std::string& trial, StringList& out) const
{
    if (const TrialEntry* entry = FindTrial(trial))
        for (const auto& site : entry->m_sites)
            out.push_back(site.first);
}

void StudyIndex::GetTrialInvestigators(const std::string& trial, StringList& out) const
{
    if (const TrialEntry* entry = FindTrial(trial))
        out.insert(out.end(), entry->m_investigators.begin(), entry->m_investigators.end());
}

// The set merges visits that several subjects or sites share, so its size is the number of
// different visit keys.
void StudyIndex::GetTrialVisits(const std::string& trial, StringSet& out) const
{
    if (const TrialEntry* entry = FindTrial(trial))
        for (const auto& site : entry->m_sites)
            for (const auto& subject : site.second)
                for (const auto& visit : subject.second)
                    out.insert(visit.first);
}

int StudyIndex::CountTrialECGs(const std::string& trial) const
{
    int count = 0;
    if (const TrialEntry* entry = FindTrial(trial))
        for (const auto& site : entry->m_sites)
            count += CountECGs(site.second);
    return count;
}

// Each subject of each site is a candidate by itself; recordings of the same subject under two
// sites are not added together. The comparison is strict, which keeps the earlier one on a tie:
// with counts 3, 1, 1 the search for the fewest takes 3, then the first 1, and stays there.
template <class Better>
void StudyIndex::FindSubject(const std::string& trial, int& count, std::string& subject, Better better) const
{
    count = 0;
    subject.clear();
    const TrialEntry* entry = FindTrial(trial);
    if (entry == nullptr)
        return;
    for (const auto& site : entry->m_sites)
        for (const auto& candidate : site.second) {
            const int n = CountECGs(candidate.second);
            // A count of 0 means that no candidate has been taken yet. This works because a filed
            // subject has at least one recording text, even if that text is empty, so n is never
            // 0.
            if (count == 0 || better(n, count)) {
                count = n;
                subject = candidate.first;
            }
        }
}

void StudyIndex::GetFewestECGsSubject(const std::string& trial, int& count, std::string& subject) const
{
    FindSubject(trial, count, subject, [](int n, int best) { return n < best; });
}

void StudyIndex::GetMostECGsSubject(const std::string& trial, int& count, std::string& subject) const
{
    FindSubject(trial, count, subject, [](int n, int best) { return n > best; });
}

// Subjects are unique within a site, so unlike the list for a whole trial this one has no repeats.
void StudyIndex::GetSiteSubjects(const std::string& trial, const std::string& site, StringList& out) const
{
    if (const SiteEntry* entry = FindSite(trial, site))
        for (const auto& subject : *entry)
            out.push_back(subject.first);
}

void StudyIndex::GetSiteVisits(const std::string& trial, const std::string& site, StringSet& out) const
{
    if (const SiteEntry* entry = FindSite(trial, site))
        for (const auto& subject : *entry)
            for (const auto& visit : subject.second)
                out.insert(visit.first);
}

int StudyIndex::CountSiteECGs(const std::string& trial, const std::string& site) const
{
    const SiteEntry* entry = FindSite(trial, site);
    return entry == nullptr ? 0 : CountECGs(*entry);
}

// Checks each subject for the visit key by look-up; the set keeps a subject with that visit at two
// sites only once.
void StudyIndex::GetVisitSubjects(const std::string& trial, const std::string& visit, StringSet& out) const
{
    if (const TrialEntry* entry = FindTrial(trial))
        for (const auto& site : entry->m_sites)
            for (const auto& subject : site.second)
                if (subject.second.count(visit) != 0)
                    out.insert(subject.first);
}

void StudyIndex::GetSubjectVisits(const std::string& trial, const std::string& site, const std::string& subject,
                                  SubjectVisits& out) const
{
    const SiteEntry* entry = FindSite(trial, site);
    if (entry == nullptr)
        return;
    const auto it = entry->find(subject);
    // Assignment replaces what out held, where the other queries append. The copy stays valid when
    // the index changes later.
    if (it != entry->end())
        out = it->second;
}

} // namespace ZEVO::Lintaro
