#pragma once

#include "lib-mostrel/CMainFrameWnd.h"
#include "lib-mostrel/CModule.h"

#include <boost/signals2/connection.hpp>

namespace ZEVO::Framework {
class CAnnotationItem;
class CAnnotationSetItem;
class CDerivedTimeSessionItem;
class CLoadFailureItem;
class CRootItem;
class CSiteItem;
class CSubjectItem;
class CTimeSessionItem;
class CTrialCodeItem;
class CVisitItem;
} // namespace ZEVO::Framework

// The program's main window, and the bus module "MainFrame" that keeps the caption in line with
// the selection (the file of the selected recording, or whether several are selected) and the
// "Filter Data" button's image in line with the filter.
class CMainFrame : public ZEVO::Framework::CMainFrameWnd, public ZEVO::Framework::CModule
{
public:
    // Identifier of the "Filter Data" button.
    static constexpr unsigned FilterDataId = 32805;

    CMainFrame(std::string title, std::string configurationFolder,
               ZEVO::Framework::CCommunicationManager& bus,
               ZEVO::Framework::CMainFrameCfg& configuration);
    ~CMainFrame() override;

    // Numbers of the Filter Data button's images while the filter is off and on in the
    // toolbar's image list; -1 when the toolbar has no such button.
    int GetFilterOffImage() const { return m_filterOffImage; }
    int GetFilterOnImage() const { return m_filterOnImage; }

    virtual void OnDocumentsCleared();
    virtual void OnUnselect();
    virtual void OnSelectAnnotation(const ZEVO::Framework::CAnnotationItem& item);
    virtual void OnSelectAnnotationSet(const ZEVO::Framework::CAnnotationSetItem& item);
    virtual void OnSelectDerivedTimeSession(const ZEVO::Framework::CDerivedTimeSessionItem& item);
    virtual void OnSelectTimeSession(const ZEVO::Framework::CTimeSessionItem& item);
    virtual void OnSelectVisit(const ZEVO::Framework::CVisitItem& item);
    virtual void OnSelectSubject(const ZEVO::Framework::CSubjectItem& item);
    virtual void OnSelectSite(const ZEVO::Framework::CSiteItem& item);
    virtual void OnSelectTrial(const ZEVO::Framework::CTrialCodeItem& item);
    virtual void OnSelectRoot(const ZEVO::Framework::CRootItem& item);
    // The caption names the selected file (none when the file's rows left the tree); the status
    // line says why it could not be loaded until the next selection.
    virtual void OnSelectNotLoaded(const ZEVO::Framework::CLoadFailureItem& item);

    void OnRegister() override;
    void OnUnRegister() override;
    void OnData(const char* sender, const char* dataName, boost::any* payload) override;
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}

private:
    void ShowDocumentOf(const ZEVO::Framework::CTimeSessionItem& item);
    // The caption for a selection; a load failure's line goes with the selection it was about.
    void SetCaption(const char* text);
    void SetFilterImage(int image);

    boost::signals2::scoped_connection m_poolCleared;
    int m_filterOffImage = -1;
    int m_filterOnImage = -1;
    // The status line is made by the first failure it tells of.
    bool m_failureShown = false;
};
