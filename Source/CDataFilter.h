#pragma once

#include "lib-mostrel/CModule.h"

#include <boost/signals2/connection.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ZEVO {
class CECGDocument;
}

namespace ZEVO::Framework {
class CCommunicationManager;
}

// The bus module "DataFilter": groups every document the pool opens by trial, site, subject and
// visit, lets the filter dialog narrow the loaded set in up to three levels of those values, and
// announces the documents that remain with "FilterOn" (a std::vector of document pointers) or
// the end of filtering with "FilterOff". The applied filter is its state record in a suite state
// file. One instance per process.
//
// The documents belong to the pool; the pointers held here are dropped whenever the pool is
// cleared. AddDocument runs on the thread that opens files (the progress dialog's worker while
// the user-interface thread waits), everything else on the user-interface thread.
class CDataFilter : public ZEVO::Framework::CModule
{
public:
    // Level kinds; also the item order of the dialog's combo boxes.
    static constexpr int NoLevel = -1;
    static constexpr int Trial = 0;
    static constexpr int Site = 1;
    static constexpr int Subject = 2;
    static constexpr int Visit = 3;
    // The label of a document whose value is missing or empty.
    static constexpr const char* NotAvailable = "NOT AVAILABLE";

    using DocumentSet = std::set<ZEVO::CECGDocument*>;

    // The instance, built and registered on the first call with that bus; later calls ignore it.
    static CDataFilter* Instance(ZEVO::Framework::CCommunicationManager* bus);

    explicit CDataFilter(ZEVO::Framework::CCommunicationManager* bus);
    ~CDataFilter() override;
    CDataFilter(const CDataFilter&) = delete;
    CDataFilter& operator=(const CDataFilter&) = delete;

    void OnRegister() override;
    void OnUnRegister() override;
    void OnData(const char* sender, const char* dataName, boost::any* payload) override;
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream* stream) override;
    void OnLoadState(std::istream* stream, long length) override;

    // Groups the document under its four labels, once however often it is opened.
    virtual void AddDocument(const std::string& path, ZEVO::CECGDocument* document);
    // Forgets every document and the applied filter; sends nothing.
    virtual void Reset();
    // Forgets the one document (the pool no longer lists it); a label left without documents
    // goes. The filter stays; sends nothing.
    void RemoveDocument(ZEVO::CECGDocument* document);

    // The labels of that kind in ascending byte order; none for an unknown kind.
    void GetLabels(int kind, std::vector<std::string>& labels);

    // The current selection is built by ClearSelection, then SetFirstLevel, SetSecondLevel and
    // SetThirdLevel; each further level narrows the documents of the levels before it.
    void ClearSelection();
    void SetFirstLevel(int kind, std::vector<std::string> labels);
    void SetSecondLevel(int kind, std::vector<std::string> labels);
    void SetThirdLevel(int kind, std::vector<std::string> labels);
    // The documents the current selection holds.
    const DocumentSet& GetResult() const { return m_result; }

    // Announces the current selection ("FilterOff" without a first level) and makes it the
    // applied one.
    void ApplyFilter();

    // The applied kind and labels of each level.
    void GetFirstLevel(int& kind, std::vector<std::string>& labels) const;
    void GetSecondLevel(int& kind, std::vector<std::string>& labels) const;
    void GetThirdLevel(int& kind, std::vector<std::string>& labels) const;
    bool IsFilterActive() const { return m_applied.kinds[0] != NoLevel; }

private:
    using LabelMap = std::map<std::string, DocumentSet>;

    struct CSelection
    {
        int kinds[3] = {NoLevel, NoLevel, NoLevel};
        std::vector<std::string> labels[3];
    };

    LabelMap* MapOf(int kind);
    // The union of the labels' documents in the map of kind; a missing label becomes a key.
    DocumentSet DocumentsOf(int kind, const std::vector<std::string>& labels);
    void NarrowBy(int level, int kind, std::vector<std::string> labels);
    // Logs that the state record could not be read whole, naming the state file.
    void WarnDamagedRecord(const std::string& reason);

    LabelMap m_trials;
    LabelMap m_visits;
    LabelMap m_subjects;
    LabelMap m_sites;
    CSelection m_current;
    DocumentSet m_result;
    CSelection m_applied;
    DocumentSet m_appliedDocuments;
    bool m_bReapplyPending = false;

    boost::signals2::scoped_connection m_documentOpened;
    boost::signals2::scoped_connection m_poolCleared;
    boost::signals2::scoped_connection m_documentForgotten;
};
