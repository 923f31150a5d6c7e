#pragma once

#include "lib-mostrel/CGraphicModule.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <string>

namespace ZEVO {
class CECGDocument;
}

namespace ZEVO::Framework {
class CRootItem;
class CTrialCodeItem;
class CSiteItem;
class CSubjectItem;
class CVisitItem;
class CTimeSessionItem;
class CDerivedTimeSessionItem;
class CAnnotationSetItem;
class CAnnotationItem;
class CLoadFailureItem;
} // namespace ZEVO::Framework

namespace ZEVO::Pages {

// What the detail, graphics and serial-comparison pages share: the connection to the document
// pool's signals at registration and the dispatch of the bus's selection messages to one
// operation per tree level. A page overrides the operations it uses; the others do nothing.
//
// Pool signals may come from the thread that opens files; the operations always run on the
// page's (GUI) thread, and the signalling thread waits meanwhile, so the document it announces
// stays alive during the call.
class CPageFrame : public ZEVO::Framework::CGraphicModule
{
public:
    // moduleName: at most 19 characters (the bus cuts longer ones); caption: the tab's text.
    // listenToOpenedDocuments: OnDocumentAdded is called for every document the pool opens.
    CPageFrame(const char* moduleName, const char* caption, bool listenToOpenedDocuments = false);
    ~CPageFrame() override;

    // Connects the pool's signals ("DocumentPool" property; a missing property throws and the
    // page is not added).
    void OnRegister() override;
    // Off the bus, the page no longer hears the pool either.
    void OnUnRegister() override;
    // Names compare whole and with case: "FilterOn", "FilterOff" and "OnUnselect" each on its
    // own, then the selection messages, first match wins. The payload is copied into a local
    // item of the message's type (a null payload leaves it default-constructed; another type
    // throws the lookup's error). Other names are ignored.
    void OnData(const char* sender, const char* dataName, boost::any* payload) override;
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}

    virtual void OnDocumentAdded(const std::string& path, ZEVO::CECGDocument* document);
    virtual void OnDocumentsCleared();
    // The pool unloaded the document (its ECGs and the recordings' details are gone, the
    // document and its header stay): a page drops whatever it shows of it. Nothing here.
    virtual void OnDocumentUnloaded(const std::string& path, ZEVO::CECGDocument* document);
    // The pool no longer lists the document (its file is opened anew): a page drops whatever it
    // shows or counts of it. Here: OnDocumentUnloaded.
    virtual void OnDocumentForgotten(const std::string& path, ZEVO::CECGDocument* document);
    virtual void OnUnselect();
    virtual void OnSelectAnnotation(ZEVO::Framework::CAnnotationItem& item);
    virtual void OnSelectAnnotationSet(ZEVO::Framework::CAnnotationSetItem& item);
    virtual void OnSelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item);
    virtual void OnSelectTimeSession(ZEVO::Framework::CTimeSessionItem& item);
    virtual void OnSelectVisit(ZEVO::Framework::CVisitItem& item);
    virtual void OnSelectSubject(ZEVO::Framework::CSubjectItem& item);
    virtual void OnSelectSite(ZEVO::Framework::CSiteItem& item);
    virtual void OnSelectTrial(ZEVO::Framework::CTrialCodeItem& item);
    virtual void OnSelectRoot(ZEVO::Framework::CRootItem& item);
    // The selected recording could not be loaded: whatever the page shows belongs to another one.
    // Here: OnUnselect. A page that shows recordings shows item.Text() in their place.
    virtual void OnSelectNotLoaded(ZEVO::Framework::CLoadFailureItem& item);

protected:
    // "FilterOn" (payload: std::vector<ZEVO::CECGDocument*>) and "FilterOff"; both unselect
    // unless a page handles filters itself.
    virtual void OnFilterOn(boost::any* payload);
    virtual void OnFilterOff();

public:
    // As wide as each ECG view of the page needs for its toolbar, with the 2 pixels the page
    // keeps around it.
    QSize minimumSizeHint() const override;

private:
    const bool m_listenToOpenedDocuments;
    // Cut when the page goes, so a pool that outlives the page never calls into it.
    boost::signals2::scoped_connection m_openedConnection;
    boost::signals2::scoped_connection m_clearedConnection;
    boost::signals2::scoped_connection m_unloadedConnection;
    boost::signals2::scoped_connection m_forgottenConnection;
};

} // namespace ZEVO::Pages
