/*
 * Connects a page to the document pool and to the messages that tell it what is selected.
 * Registration subscribes to the pool's signals, and each signal is passed through RunOnGuiThread
 * to a handler of the page; unregistration cuts those connections. Messages arrive by name in
 * OnData, which turns the payload into a typed item for the matching OnSelect handler. The
 * handlers here do nothing or forward to another one, so a page needs to supply just those it
 * reacts to.
 */
#include "pages/Frame/CPageFrame.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "controls/GuiThread.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "graphics/view/CExternalView.h"


namespace ZEVO::Pages {

namespace {

using namespace ZEVO::Framework;

// Copies the payload into a fresh item of the message's type and hands it to the operation.
template <class Item, class Operation>
void Dispatch(boost::any* payload, CPageFrame& page, Operation operation)
{
    // The handler gets a reference to this local item: it may change it without touching the
    // payload, but must not keep its address after returning.
    Item item;
    CModule::GetData(payload, item);
    (page.*operation)(item);
}

} // namespace

CPageFrame::CPageFrame(const char* moduleName, const char* caption, bool listenToOpenedDocuments)
    : CGraphicModule(moduleName)
    , m_listenToOpenedDocuments(listenToOpenedDocuments)
{
    setWindowTitle(QString::fromUtf8(caption));
}

CPageFrame::~CPageFrame() = default;

void CPageFrame::OnRegister()
{
    // The property must hold the pool before the page registers, as the pointer is used at once.
    auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
    m_clearedConnection = pool->PoolCleared.connect([this] { ZEVO::Controls::RunOnGuiThread(this, [this] { OnDocumentsCleared(); }); });
    // The inner lambda holds path by reference, so it has to run before this slot returns; a call
    // left for later would need its own copy.
    m_unloadedConnection = pool->DocumentUnloaded.connect(
        [this](const std::string& path, ZEVO::CECGDocument* document) {
            ZEVO::Controls::RunOnGuiThread(this, [this, &path, document] { OnDocumentUnloaded(path, document); });
        });
    m_forgottenConnection = pool->DocumentForgotten.connect(
        [this](const std::string& path, ZEVO::CECGDocument* document) {
            ZEVO::Controls::RunOnGuiThread(this, [this, &path, document] { OnDocumentForgotten(path, document); });
        });
    if (m_listenToOpenedDocuments)
        m_openedConnection = pool->DocumentOpened.connect(
            [this](const std::string& path, ZEVO::CECGDocument* document) {
                ZEVO::Controls::RunOnGuiThread(this, [this, &path, document] { OnDocumentAdded(path, document); });
            });
}

// The slots hold this, so they must be cut before the page goes, or a later signal would call into
// a destroyed object.
void CPageFrame::OnUnRegister()
{
    // Made only if the page asked for opened documents; otherwise there is nothing to cut here.
    m_openedConnection.disconnect();
    m_clearedConnection.disconnect();
    m_unloadedConnection.disconnect();
    m_forgottenConnection.disconnect();
}

void CPageFrame::OnData(const char* /*sender*/, const char* dataName, boost::any* payload)
{
    // A std::string can't be built from a null pointer; the empty name used instead matches no
    // message below.
    const std::string name = dataName != nullptr ? dataName : "";
    if (name == "FilterOn")
        OnFilterOn(payload);
    if (name == "FilterOff")
        OnFilterOff();
    if (name == "OnUnselect")
        OnUnselect();

    // The item type named here must be the one the sender put in the payload. A name found nowhere
    // in the chain is ignored.
    if (name == "OnSelectRoot")
        Dispatch<CRootItem>(payload, *this, &CPageFrame::OnSelectRoot);
    else if (name == "OnSelectTrial")
        Dispatch<CTrialCodeItem>(payload, *this, &CPageFrame::OnSelectTrial);
    else if (name == "OnSelectSite")
        Dispatch<CSiteItem>(payload, *this, &CPageFrame::OnSelectSite);
    else if (name == "OnSelectSubjet") // the study tree's name for the subject message
        Dispatch<CSubjectItem>(payload, *this, &CPageFrame::OnSelectSubject);
    else if (name == "OnSelectVisit")
        Dispatch<CVisitItem>(payload, *this, &CPageFrame::OnSelectVisit);
    else if (name == "OnSelectTimeSession")
        Dispatch<CTimeSessionItem>(payload, *this, &CPageFrame::OnSelectTimeSession);
    else if (name == "OnSelectDerivedTimeSession")
        Dispatch<CDerivedTimeSessionItem>(payload, *this, &CPageFrame::OnSelectDerivedTimeSession);
    else if (name == "OnSelectAnnotationSet")
        Dispatch<CAnnotationSetItem>(payload, *this, &CPageFrame::OnSelectAnnotationSet);
    else if (name == "OnSelectAnnotation")
        Dispatch<CAnnotationItem>(payload, *this, &CPageFrame::OnSelectAnnotation);
    else if (name == "OnSelectNotLoaded")
        Dispatch<CLoadFailureItem>(payload, *this, &CPageFrame::OnSelectNotLoaded);
}

void CPageFrame::OnFilterOn(boost::any* /*payload*/)
{
    OnUnselect();
}

void CPageFrame::OnFilterOff()
{
    OnUnselect();
}

void CPageFrame::OnDocumentAdded(const std::string&, ZEVO::CECGDocument*) {}
void CPageFrame::OnDocumentsCleared() {}
void CPageFrame::OnDocumentUnloaded(const std::string&, ZEVO::CECGDocument*) {}
// A forgotten document is handled as an unloaded one, so a page that drops its pointers in
// OnDocumentUnloaded covers both signals.
void CPageFrame::OnDocumentForgotten(const std::string& path, ZEVO::CECGDocument* document)
{
    OnDocumentUnloaded(path, document);
}
void CPageFrame::OnUnselect() {}
void CPageFrame::OnSelectAnnotation(CAnnotationItem&) {}
void CPageFrame::OnSelectAnnotationSet(CAnnotationSetItem&) {}
void CPageFrame::OnSelectDerivedTimeSession(CDerivedTimeSessionItem&) {}
void CPageFrame::OnSelectTimeSession(CTimeSessionItem&) {}
void CPageFrame::OnSelectVisit(CVisitItem&) {}
void CPageFrame::OnSelectSubject(CSubjectItem&) {}
void CPageFrame::OnSelectSite(CSiteItem&) {}
void CPageFrame::OnSelectTrial(CTrialCodeItem&) {}
void CPageFrame::OnSelectRoot(CRootItem&) {}

void CPageFrame::OnSelectNotLoaded(CLoadFailureItem&)
{
    OnUnselect();
}

// Width and height grow separately to the largest need among the direct children, not to their
// sum: from 300x200, a view asking for 400x150 counts as 404x154 and gives 404x200.
QSize CPageFrame::minimumSizeHint() const
{
    QSize least = CGraphicModule::minimumSizeHint();
    // The view class declares no meta-object of its own, so a Qt cast would take any view for it.
    for (const QObject* child : children())
        if (const auto* view = dynamic_cast<const Graphics::CExternalView*>(child))
            least = least.expandedTo(view->minimumSizeHint() + QSize(4, 4));
    return least;
}

} // namespace ZEVO::Pages
