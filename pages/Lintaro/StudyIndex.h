#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CAnnotatedECG;

namespace ZEVO {
class CECGDocument;
}

namespace ZEVO::Lintaro {

// The keys a document is filed under, from its header. The index and every summary that looks
// a document up take them from here, so a look-up always finds what the index filed.
struct StudyKeys
{
    // Clinical trial id extension, else its root, else "MISSING_CLINICAL_TRIAL".
    std::string m_trial;
    // Site id extension, else its root, else "MISSING_SITE_ID".
    std::string m_site;
    // Subject id extension, else its root, else "MISSING_SUBJECT_ID".
    std::string m_subject;
    // Investigator id extension, else its root, trimmed; empty when there is none.
    std::string m_investigator;
    // Visit code trimmed, else "MISSING_VISIT_ID".
    std::string m_visit;
};

StudyKeys KeysOf(CAnnotatedECG& header);

// The text a recording is listed under: its start time ("05-Mar-2004 10:22:31"), else its
// series identifier, else the empty text.
std::string RecordingText(CAnnotatedECG& header, unsigned seriesIndex);

// The loaded documents by trial, site, subject, visit and recording, built from the headers
// alone. Lists come out in ascending byte-wise order. Keys that the index does not hold give
// empty lists and counts of 0. Not thread-safe: one thread at a time.
class StudyIndex
{
public:
    using StringList = std::list<std::string>;
    using StringSet = std::set<std::string>;
    // Visit key to the recording texts of that visit.
    using SubjectVisits = std::map<std::string, StringSet>;
    using SiteEntry = std::map<std::string, SubjectVisits>;
    struct TrialEntry
    {
        std::map<std::string, SiteEntry> m_sites;
        StringSet m_investigators;
    };

    // Files each recording the document declares (loaded or not); a document already added,
    // or null, changes nothing.
    void AddDocument(ZEVO::CECGDocument* document);
    // The index as if the document had never been added: what only it filed goes.
    void RemoveDocument(const ZEVO::CECGDocument* document);
    void Clear();

    void GetTrials(StringList& out) const;
    // Site by site, so a subject under two sites is listed twice.
    void GetTrialSubjects(const std::string& trial, StringList& out) const;
    void GetTrialSites(const std::string& trial, StringList& out) const;
    void GetTrialInvestigators(const std::string& trial, StringList& out) const;
    void GetTrialVisits(const std::string& trial, StringSet& out) const;
    int CountTrialECGs(const std::string& trial) const;
    // First subject met with the fewest (most) ECGs; 0 and "" for an unknown trial.
    void GetFewestECGsSubject(const std::string& trial, int& count, std::string& subject) const;
    void GetMostECGsSubject(const std::string& trial, int& count, std::string& subject) const;
    void GetSiteSubjects(const std::string& trial, const std::string& site, StringList& out) const;
    void GetSiteVisits(const std::string& trial, const std::string& site, StringSet& out) const;
    int CountSiteECGs(const std::string& trial, const std::string& site) const;
    // Every subject of the trial, over all its sites, that has the visit.
    void GetVisitSubjects(const std::string& trial, const std::string& visit, StringSet& out) const;
    // out becomes a copy of the subject's visits when the subject is found; else it is left.
    void GetSubjectVisits(const std::string& trial, const std::string& site, const std::string& subject,
                          SubjectVisits& out) const;

    bool Contains(const ZEVO::CECGDocument* document) const { return m_documents.count(document) != 0; }
    std::size_t DocumentCount() const { return m_documents.size(); }

private:
    const TrialEntry* FindTrial(const std::string& trial) const;
    const SiteEntry* FindSite(const std::string& trial, const std::string& site) const;
    // A tie keeps the subject met first.
    template <class Better>
    void FindSubject(const std::string& trial, int& count, std::string& subject, Better better) const;

    std::map<std::string, TrialEntry> m_trials;
    // What a document filed: its keys and the text of each recording it declares.
    struct Filed
    {
        StudyKeys keys;
        std::vector<std::string> texts;
    };
    // Addresses only compared, never followed.
    std::map<const ZEVO::CECGDocument*, Filed> m_documents;
    // How many of the documents' recordings filed each recording text (trial, site, subject, visit,
    // text) and each investigator of a trial: what none files any more goes.
    std::map<std::array<std::string, 5>, int> m_recordingUses;
    std::map<std::pair<std::string, std::string>, int> m_investigatorUses;
};

} // namespace ZEVO::Lintaro
