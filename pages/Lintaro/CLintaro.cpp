/*
 * Shows an HTML summary of what is selected on the bus, from the root down to a single annotation.
 * A selection handler stores what it needs in members, sets m_redraw to the matching Show method
 * and calls it; that method fills a template through ShowSummary. From root to visit the values
 * come from m_index, which points at the index of all documents or at the filtered one. Pool
 * events update the indexes and drop a selection whose document goes. The view exists from
 * OnInitDialog on, so m_view is tested before use elsewhere.
 */
#include "pages/Lintaro/CLintaro.h"

#include "Lib-PluginSystem/CKernel.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "pages/Lintaro/CDetailsView.h"
#include "pages/Lintaro/HtmlSummary.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QResizeEvent>

namespace ZEVO::Lintaro {

namespace {

// The page's layout in dialog units of its 8-point font, in pixels.
QRect DialogRect(int left, int top, int width, int height)
{
    // Multiplies before dividing, so the integer division rounds down just once. DialogRect(4, 7,
    // 122, 63) gives left 6, top 11, width 183 and height 102.
    return QRect(left * 3 / 2, top * 13 / 8, width * 3 / 2, height * 13 / 8);
}

} // namespace

// The last argument asks CPageFrame to report opened documents too; the index of all documents is
// filled from those calls.
CLintaro::CLintaro()
    : CPageFrame("Lintaro", "Summary", true)
{
    m_showGroup = new QGroupBox("Show", this);
    m_showGroup->setObjectName("ctl5024");
    m_showGroup->setGeometry(DialogRect(4, 7, 122, 63));
    // Stays hidden for good: its geometry marks the place of the view while a filter is on.
    m_viewFrame = new QWidget(this);
    m_viewFrame->setObjectName("ctl5018");
    m_viewFrame->setGeometry(DialogRect(130, 7, 264, 85));
    m_filteredOnly = new QRadioButton("Only filtered ECGs", this);
    m_filteredOnly->setObjectName("ctl6007");
    m_filteredOnly->setGeometry(DialogRect(19, 40, 100, 10));
    m_allLoaded = new QRadioButton("All loaded ECGs", this);
    m_allLoaded->setObjectName("ctl6006");
    m_allLoaded->setGeometry(DialogRect(19, 24, 100, 10));
    for (QWidget* control : {static_cast<QWidget*>(m_showGroup), m_viewFrame,
                             static_cast<QWidget*>(m_filteredOnly), static_cast<QWidget*>(m_allLoaded)})
        control->hide();
    // clicked is not emitted by setChecked, so ArrangeControls can set the buttons without
    // starting a redraw.
    connect(m_allLoaded, &QRadioButton::clicked, this, [this] { OnShowAll(true); });
    connect(m_filteredOnly, &QRadioButton::clicked, this, [this] { OnShowAll(false); });
}

CLintaro::~CLintaro() = default;

bool CLintaro::OnInitDialog()
{
    GetProperty<ZEVO::PluginSystem::CKernel*>("Kernel");
    auto* bus = GetProperty<ZEVO::Framework::CCommunicationManager*>("CommManager");
    // The page is the view's parent and deletes it; the logger still belongs to the bus.
    m_view = new CDetailsView(bus->GetLogger(), this);
    m_view->show();
    m_view->OnInitialUpdate();
    ArrangeControls();
    return true;
}

void CLintaro::OnUnRegister()
{
    CPageFrame::OnUnRegister();
    // The page can live on after leaving the bus, so the view lets go of the bus's logger here and
    // later steps go unlogged.
    if (m_view != nullptr)
        m_view->ForgetLogger();
}

// Turns the exception for a missing template folder into an empty string, which ShowSummary takes
// as having no template.
std::string CLintaro::Folder() const
{
    try {
        return HtmlSummary::TemplateFolder();
    } catch (const std::exception&) {
        return std::string();
    }
}

void CLintaro::ShowSummary(const char* fileName,
                           const std::function<std::vector<std::pair<std::string, std::string>>()>& values)
{
    const std::string folder = Folder();
    const std::string text = folder.empty() ? std::string() : HtmlSummary::LoadTemplate(folder, fileName);
    // values is a function so that the figures are gathered only when there is a template to fill
    // and a view to show it. An empty text is passed on as it is and leaves the view blank.
    if (m_view != nullptr)
        m_view->Show(text.empty() ? text : HtmlSummary::Fill(text, values()));
}

void CLintaro::OnDocumentAdded(const std::string& /*path*/, ZEVO::CECGDocument* document)
{
    // The all-documents index holds every document the pool announced; the filtered one
    // follows the pool too while it is in use.
    m_allIndex.AddDocument(document);
    if (m_index == &m_filteredIndex)
        m_filteredIndex.AddDocument(document);
}

void CLintaro::OnDocumentsCleared()
{
    // The documents are gone: nothing may show the last selection again or count them.
    m_allIndex.Clear();
    m_filteredIndex.Clear();
    ForgetSelection();
}

void CLintaro::OnDocumentUnloaded(const std::string&, ZEVO::CECGDocument* document)
{
    // The selection's series, sets and annotations were the document's: none is shown again.
    if (document == m_document)
        ForgetSelection();
}

// An unloaded document stays in both indexes; a forgotten one leaves them and then goes through
// the same check of the selection.
void CLintaro::OnDocumentForgotten(const std::string& path, ZEVO::CECGDocument* document)
{
    // The summaries count what the pool lists.
    m_allIndex.RemoveDocument(document);
    m_filteredIndex.RemoveDocument(document);
    OnDocumentUnloaded(path, document);
}

void CLintaro::ForgetSelection()
{
    if (m_view != nullptr)
        m_view->Clear();
    // Goes together with the pointers below: a later click on the radio buttons would otherwise
    // redraw from them. m_trialCode can keep its value, as ShowTrial runs again only after
    // OnSelectTrial has set it.
    m_redraw = nullptr;
    m_document = nullptr;
    m_series = nullptr;
    m_derivedSeries = nullptr;
    m_annotationSet = nullptr;
    m_annotation = nullptr;
}

// Empties the view but keeps m_redraw and the selection, so a switch between all and filtered
// documents can bring the last summary back.
void CLintaro::OnUnselect()
{
    if (m_view != nullptr)
        m_view->Clear();
}

void CLintaro::OnSelectAnnotation(ZEVO::Framework::CAnnotationItem& item)
{
    // The lambda reads the member when it runs, so it can be set before the new value is stored.
    // The other selection handlers rely on this too.
    m_redraw = [this] { ShowAnnotation(); };
    m_annotation = item.m_pAnnotation;
    ShowAnnotation();
}

void CLintaro::OnSelectAnnotationSet(ZEVO::Framework::CAnnotationSetItem& item)
{
    m_redraw = [this] { ShowAnnotationSet(); };
    m_annotationSet = item.m_pAnnotationSet;
    ShowAnnotationSet();
}

void CLintaro::OnSelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item)
{
    // false tells the summary that this is a derived series; OnSelectTimeSession passes true for a
    // primary one.
    m_redraw = [this] { ShowTimeSession(false, m_derivedSeries); };
    m_document = item.m_pDocument;
    m_series = item.m_pSeries;
    m_derivedSeries = item.m_pDerivedSeries;
    ShowTimeSession(false, m_derivedSeries);
}

void CLintaro::OnSelectTimeSession(ZEVO::Framework::CTimeSessionItem& item)
{
    m_redraw = [this] { ShowTimeSession(true, m_series); };
    m_document = item.m_pDocument;
    m_series = item.m_pSeries;
    ShowTimeSession(true, m_series);
}

namespace {

// The first document stands for the whole visit, subject or site. An empty item gives null, which
// the matching Show methods answer with an empty view.
ZEVO::CECGDocument* FirstDocument(const ZEVO::Framework::CMultiDocSelectedItem& item)
{
    return item.m_documents.empty() ? nullptr : item.m_documents.front();
}

} // namespace

void CLintaro::OnSelectVisit(ZEVO::Framework::CVisitItem& item)
{
    m_redraw = [this] { ShowVisit(); };
    m_document = FirstDocument(item);
    ShowVisit();
}

void CLintaro::OnSelectSubject(ZEVO::Framework::CSubjectItem& item)
{
    m_redraw = [this] { ShowSubject(); };
    m_document = FirstDocument(item);
    ShowSubject();
}

void CLintaro::OnSelectSite(ZEVO::Framework::CSiteItem& item)
{
    m_redraw = [this] { ShowSite(); };
    m_document = FirstDocument(item);
    ShowSite();
}

void CLintaro::OnSelectTrial(ZEVO::Framework::CTrialCodeItem& item)
{
    m_redraw = [this] { ShowTrial(); };
    // The index files a trial under the key of its documents (the trial's root when it has no
    // extension), which the tree's label need not be.
    ZEVO::CECGDocument* document = FirstDocument(item);
    // An item without documents offers no keys to look up, so its label has to do.
    m_trialCode = document != nullptr ? KeysOf(document->m_annotatedECG).m_trial : item.m_label;
    ShowTrial();
}

void CLintaro::OnSelectNotLoaded(ZEVO::Framework::CLoadFailureItem& item)
{
    // Must come before ShowText, because it clears the view. With m_redraw gone, a later click on
    // the radio buttons leaves the failure text in place.
    ForgetSelection();
    if (m_view != nullptr)
        m_view->ShowText(item.Text());
}

void CLintaro::OnSelectRoot(ZEVO::Framework::CRootItem&)
{
    m_redraw = [this] { ShowRoot(); };
    ShowRoot();
}

void CLintaro::ShowRoot()
{
    // m_index is read when the values are gathered, so the same redraw gives other figures once
    // OnShowAll has moved the pointer.
    ShowSummary("trials.htm", [this] { return HtmlSummary::RootValues(*m_index); });
}

void CLintaro::ShowTrial()
{
    ShowSummary("trial.htm", [this] { return HtmlSummary::TrialValues(*m_index, m_trialCode); });
}

void CLintaro::ShowSite()
{
    // The values are built from a reference to the document, so null has to stop here.
    if (m_document == nullptr)
        return OnUnselect();
    ShowSummary("site.htm", [this] { return HtmlSummary::SiteValues(*m_index, *m_document); });
}

void CLintaro::ShowSubject()
{
    if (m_document == nullptr)
        return OnUnselect();
    ShowSummary("subject.htm", [this] { return HtmlSummary::SubjectValues(*m_index, *m_document); });
}

void CLintaro::ShowVisit()
{
    if (m_document == nullptr)
        return OnUnselect();
    ShowSummary("visit.htm", [this] { return HtmlSummary::VisitValues(*m_index, *m_document); });
}

void CLintaro::ShowTimeSession(bool primary, ZEVO::CECG* ecg)
{
    if (ecg == nullptr)
        return OnUnselect();
    // The values come from the series alone, so this summary does not depend on which index is in
    // use.
    ShowSummary("timesession.htm", [primary, ecg] { return HtmlSummary::TimeSessionValues(primary, *ecg); });
}

void CLintaro::ShowAnnotationSet()
{
    // A set without its HL7 element leaves the view as it was.
    if (m_annotationSet == nullptr || m_annotationSet->m_annotationSet == nullptr)
        return;
    ShowSummary("annotationSet.htm", [this] { return HtmlSummary::AnnotationSetValues(*m_annotationSet); });
}

void CLintaro::ShowAnnotation()
{
    if (m_annotation == nullptr)
        return OnUnselect();
    ShowSummary("annotation.htm", [this] { return HtmlSummary::AnnotationValues(*m_annotation); });
}

void CLintaro::OnFilterOn(boost::any* payload)
{
    std::vector<ZEVO::CECGDocument*> documents;
    GetData(payload, documents);
    // Rebuilt from nothing, so documents of an earlier filter do not linger when a new one
    // replaces it.
    m_filteredIndex.Clear();
    for (ZEVO::CECGDocument* document : documents)
        m_filteredIndex.AddDocument(document);
    m_filterOn = true;
    // The user's choice outlasts a change of filter: with "All loaded ECGs" chosen, the full index
    // stays in use.
    m_index = m_showAll ? &m_allIndex : &m_filteredIndex;
    ArrangeControls();
}

void CLintaro::OnFilterOff()
{
    m_filterOn = false;
    // m_showAll is left alone, so the next filter comes up with the choice made last.
    m_index = &m_allIndex;
    ArrangeControls();
}

void CLintaro::OnShowAll(bool all)
{
    m_showAll = all;
    // Moved before the redraw, which reads its figures through this pointer.
    m_index = all ? &m_allIndex : &m_filteredIndex;
    if (m_redraw)
        m_redraw();
}

void CLintaro::resizeEvent(QResizeEvent* event)
{
    CPageFrame::resizeEvent(event);
    // The view is placed by hand and not by a layout, so a new size has to be applied here.
    ArrangeControls();
}

void CLintaro::ArrangeControls()
{
    QRect client = rect();
    if (m_filterOn) {
        m_showGroup->show();
        m_allLoaded->show();
        m_filteredOnly->show();
        // The buttons are siblings of the group box, not its children, so they are raised to stay
        // visible on top of it.
        m_allLoaded->raise();
        m_filteredOnly->raise();
        // The view starts right of the group, at its top, and reaches the page's corner.
        QRect frame = m_viewFrame->geometry();
        // Moves just this edge; left 195 and top 11 stay as the constructor set them. On a page
        // 1000 pixels wide the right edge is 999 and the view 805 wide.
        frame.setRight(client.right());
        frame.setBottom(client.bottom());
        m_viewFrame->setGeometry(frame);
        if (m_view != nullptr) {
            m_view->setGeometry(frame);
            m_view->raise();
            m_view->show();
        }
        // The two buttons share a parent and exclude each other, so checking one unchecks the
        // other.
        m_allLoaded->setChecked(m_showAll);
        m_filteredOnly->setChecked(!m_showAll);
    } else {
        m_showGroup->hide();
        m_allLoaded->hide();
        m_filteredOnly->hide();
        if (m_view != nullptr) {
            // Without a filter the view takes the whole page but for a margin of 2 pixels: a page
            // of 400 by 300 gives a view of 396 by 296.
            m_view->setGeometry(client.adjusted(2, 2, -2, -2));
            m_view->raise();
            m_view->show();
        }
    }
}

} // namespace ZEVO::Lintaro
