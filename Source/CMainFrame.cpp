/*
 * Turns bus messages into the window's caption, status line and "Filter Data" image. OnData picks
 * a handler by the message's name and unpacks the payload into the item type that handler takes;
 * the selection handlers all go through SetCaption, with a file path or one of two fixed texts.
 * The pool's PoolCleared signal, connected while the module is registered, is a second way in and
 * ends in the same setters.
 */
#include "Source/CMainFrame.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Source/SuiteImages.h"
#include "controls/GuiThread.h"
#include "ecgmodel/CECGDocument.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/LogListView.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStatusBar>

#include <cstring>
#include <utility>

using namespace ZEVO::Framework;

namespace {

const char* const NoEcgs = "No ECGs Selected";
const char* const SeveralEcgs = "Multiple ECGs Selected";

// The item is default-constructed and then filled by GetData, so an item type used here needs a
// default constructor, and the type named must be the one the sender put in the payload.
template <class Item>
Item Payload(boost::any* payload)
{
    Item item;
    CModule::GetData(payload, item);
    return item;
}

} // namespace

CMainFrame::CMainFrame(std::string title, std::string configurationFolder,
                       CCommunicationManager& bus, CMainFrameCfg& configuration)
    : CMainFrameWnd(std::move(title), std::move(configurationFolder), bus, configuration)
    , CModule("MainFrame")
{
    // The button shows the strip's image while no filter is on.
    m_filterOffImage = GetButtonImage(FilterDataId);
    // Without the button both numbers stay -1, and SetFilterImage then ignores every filter
    // message.
    if (m_filterOffImage >= 0)
        m_filterOnImage = AddButtonImage(Suite::FilterOnImage(false), Suite::FilterOnImage(true));
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnRegister()
{
    // The pool is used unchecked, so the "DocumentPool" property must be set on the bus before
    // this module is registered; InitInstance does so before it builds the window.
    auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
    // The shell empties the pool on the GUI thread only (the loading jobs add to it), so the
    // caption changes at once; a clearing from any other thread would be posted to the GUI thread.
    // The data filter forgets its filter with the documents and sends nothing: the button shows
    // that no filter is on.
    m_poolCleared = pool->PoolCleared.connect([this] {
        ZEVO::Controls::RunOnGuiThread(
            this,
            [this] {
                OnDocumentsCleared();
                SetFilterImage(m_filterOffImage);
            },
            ZEVO::Controls::GuiCall::Post);
    });
}

void CMainFrame::OnUnRegister()
{
    // The connected call captures this window, so it must not outlive the registration.
    m_poolCleared.disconnect();
}

void CMainFrame::OnData(const char* /*sender*/, const char* dataName, boost::any* payload)
{
    // A null name becomes an empty one, which matches no branch. Names are compared exactly as
    // sent, and one that is not listed, such as "StartOfParsingInputFiles", is passed over
    // silently.
    const std::string name = dataName != nullptr ? dataName : "";
    if (name == "FilterOn")
        SetFilterImage(m_filterOnImage);
    else if (name == "FilterOff")
        SetFilterImage(m_filterOffImage);
    else if (name == "OnUnselect")
        OnUnselect();
    else if (name == "OnSelectRoot")
        OnSelectRoot(Payload<CRootItem>(payload));
    else if (name == "OnSelectTrial")
        OnSelectTrial(Payload<CTrialCodeItem>(payload));
    else if (name == "OnSelectSite")
        OnSelectSite(Payload<CSiteItem>(payload));
    else if (name == "OnSelectSubjet")
        OnSelectSubject(Payload<CSubjectItem>(payload));
    else if (name == "OnSelectVisit")
        OnSelectVisit(Payload<CVisitItem>(payload));
    else if (name == "OnSelectTimeSession")
        OnSelectTimeSession(Payload<CTimeSessionItem>(payload));
    else if (name == "OnSelectDerivedTimeSession")
        OnSelectDerivedTimeSession(Payload<CDerivedTimeSessionItem>(payload));
    else if (name == "OnSelectAnnotationSet")
        OnSelectAnnotationSet(Payload<CAnnotationSetItem>(payload));
    else if (name == "OnSelectAnnotation")
        OnSelectAnnotation(Payload<CAnnotationItem>(payload));
    else if (name == "OnSelectNotLoaded")
        OnSelectNotLoaded(Payload<CLoadFailureItem>(payload));
}

void CMainFrame::SetFilterImage(int image)
{
    // Skips a missing image (-1) and one already shown: with images 3 and 7, a second "FilterOn"
    // in a row finds 7 in place and leaves the button alone.
    if (image >= 0 && GetButtonImage(FilterDataId) != image)
        SetButtonImage(FilterDataId, image);
}

void CMainFrame::SetCaption(const char* text)
{
    // Reads and resets the flag in one step, so the line is cleared once per failure. Testing the
    // flag first matters too: statusBar() creates the bar when there is none, and an ordinary
    // selection should not.
    if (std::exchange(m_failureShown, false))
        statusBar()->clearMessage();
    SetWindowTextA(text);
}

void CMainFrame::ShowDocumentOf(const CTimeSessionItem& item)
{
    // A recording without a document gets the same caption as no selection.
    SetCaption(item.m_pDocument != nullptr ? item.m_pDocument->m_path.c_str() : NoEcgs);
}

void CMainFrame::OnSelectNotLoaded(const CLoadFailureItem& item)
{
    // A file whose document went (its rows left the tree) is no longer selected.
    auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
    // SetCaption must run before the new message and flag are set, since it wipes the line of an
    // earlier failure. After two failures in a row the first text is cleared and the second stays;
    // in the opposite order the new text would be erased at once.
    SetCaption(pool->HoldsDocument(item.m_path) ? item.m_path.c_str() : NoEcgs);
    statusBar()->showMessage(QString::fromStdString(item.Text()));
    m_failureShown = true;
}

void CMainFrame::OnDocumentsCleared() { SetCaption(NoEcgs); }
void CMainFrame::OnUnselect() { SetCaption(NoEcgs); }
// Annotations, annotation sets and derived sessions are all passed on as time session items, so
// the caption names the file of the recording they belong to.
void CMainFrame::OnSelectAnnotation(const CAnnotationItem& item) { ShowDocumentOf(item); }
void CMainFrame::OnSelectAnnotationSet(const CAnnotationSetItem& item) { ShowDocumentOf(item); }
void CMainFrame::OnSelectDerivedTimeSession(const CDerivedTimeSessionItem& item) { ShowDocumentOf(item); }
void CMainFrame::OnSelectTimeSession(const CTimeSessionItem& item) { ShowDocumentOf(item); }
// From a visit up to the root the caption goes by the level alone: a visit holding a single
// recording still reads as several.
void CMainFrame::OnSelectVisit(const CVisitItem&) { SetCaption(SeveralEcgs); }
void CMainFrame::OnSelectSubject(const CSubjectItem&) { SetCaption(SeveralEcgs); }
void CMainFrame::OnSelectSite(const CSiteItem&) { SetCaption(SeveralEcgs); }
void CMainFrame::OnSelectTrial(const CTrialCodeItem&) { SetCaption(SeveralEcgs); }
void CMainFrame::OnSelectRoot(const CRootItem&) { SetCaption(SeveralEcgs); }
