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
    std::string key = getId(header, "");
    if (key.empty())
        key = getRoot(header, missing);
    return key;
}

int CountECGs(const StudyIndex::SubjectVisits& visits)
{
    int count = 0;
    for (const auto& visit : visits)
        count += static_cast<int>(visit.second.size());
    return count;
}

int CountECGs(const StudyIndex::SiteEntry& site)
{
    int count = 0;
    for (const auto& subject : site)
        count += CountECGs(subject.second);
    return count;
}

} // namespace

StudyKeys KeysOf(CAnnotatedECG& header)
{
    StudyKeys keys;
    keys.m_trial = IdOrRoot(header, T::Study::GetId, T::Study::GetOID, "MISSING_CLINICAL_TRIAL");
    keys.m_subject = IdOrRoot(header, T::Subject::GetId, T::Subject::GetOID, "MISSING_SUBJECT_ID");
    keys.m_site = IdOrRoot(header, T::Site::GetId, T::Site::GetOID, "MISSING_SITE_ID");
    keys.m_investigator = IdOrRoot(header, T::Investigator::GetId, T::Investigator::GetOID, "");
    boost::algorithm::trim(keys.m_investigator);
    keys.m_visit = T::Visit::GetCode(header, "MISSING_VISIT_ID");
    boost::algorithm::trim(keys.m_visit);
    return keys;
}

std::string RecordingText(CAnnotatedECG& header, unsigned seriesIndex)
{
    std::string text = T::Waveform::GetRecordingStartDateTime(header, "%d-%b-%Y %H:%M:%S", seriesIndex, "");
    if (text.empty() || text == " ")
        text = T::Waveform::GetId(header, seriesIndex, "");
    return text;
}

void StudyIndex::AddDocument(ZEVO::CECGDocument* document)
{
    if (document == nullptr || !m_documents.insert(document).second)
        return;
    CAnnotatedECG& header = document->m_annotatedECG;
    const StudyKeys keys = KeysOf(header);
    // Every recording the document declares, loaded or not: the index never loads waveforms.
    for (unsigned i = 0; i < document->m_expectedECGs; ++i) {
        const std::string text = RecordingText(header, i);
        TrialEntry& trial = m_trials[keys.m_trial];
        if (!keys.m_investigator.empty())
            trial.m_investigators.insert(keys.m_investigator);
        trial.m_sites[keys.m_site][keys.m_subject][keys.m_visit].insert(text);
    }
}

void StudyIndex::RemoveDocument(const ZEVO::CECGDocument* document)
{
    if (m_documents.count(document) == 0)
        return;
    // Two documents may list the same recording texts: the index is made again from the others.
    std::set<const ZEVO::CECGDocument*> others = std::move(m_documents);
    others.erase(document);
    Clear();
    for (const ZEVO::CECGDocument* other : others)
        AddDocument(const_cast<ZEVO::CECGDocument*>(other));
}

void StudyIndex::Clear()
{
    m_trials.clear();
    m_documents.clear();
}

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

void StudyIndex::GetTrials(StringList& out) const
{
    for (const auto& trial : m_trials)
        out.push_back(trial.first);
}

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
    if (it != entry->end())
        out = it->second;
}

} // namespace ZEVO::Lintaro
