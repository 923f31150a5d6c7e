/*
 * Shows the selected recording in one ECG view and keeps an information text beside it. Selections
 * of a session, a derived series, an annotation set or an annotation lead to DisplaySeries, which
 * remembers the document and series index; selections above a recording only clear the view.
 * WriteInfoText remembers the series its text belongs to, so moving among the sets of one series
 * does not rewrite it. When the view swaps rhythm and beats, OnBeatToggled turns the remembered
 * state into a selection message for the bus. The view exists only once OnInitDialog has run, so
 * the code checks for it before use.
 */
#include "pages/Caldris/CCaldris.h"

#include "controls/CxSkinButton.h"
#include "core/DebugTrace.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "graphics/view/CExternalView.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "pages/Frame/PageViews.h"
#include "pages/Frame/RecordingTexts.h"

#include <QComboBox>
#include <QResizeEvent>

#include <stdexcept>

namespace ZEVO::Caldris {

using namespace ZEVO::Framework;

namespace {

// The derived series' position among the medians of its series; 0 when it is not one of them.
std::size_t DerivedIndexOf(const ZEVO::CECG* series, const ZEVO::CECG* derived)
{
    if (series)
        for (std::size_t i = 0; i < series->m_medians.size(); ++i)
            if (series->m_medians[i].get() == derived)
                return i;
    return 0;
}

} // namespace

CCaldris::CCaldris()
    : CPageFrame("Caldris", "View")
{
}

CCaldris::~CCaldris()
{
    // A page that is destroyed without being unregistered still saves here; after OnUnRegister the
    // options are simply written again.
    SaveOptions();
}

bool CCaldris::OnInitDialog()
{
    CPageFrame::OnInitDialog();
    m_view = Pages::CreatePageView(this);
    m_view->setGeometry(rect().adjusted(2, 2, -2, -2));
    // The path is kept because SaveOptions writes back to the same file.
    m_optionsPath = Pages::PageOptionsPath(*this, "Graphicpage.txt");
    Pages::LoadPageViewOptions(*this, *m_view, m_optionsPath);
    m_view->SignalBeatToggled.connect([this] { OnBeatToggled(); });

    // The page's own paper and layout win over the file; only the rhythm strip length is kept.
    const float seconds = m_view->DisplayOptionsRhythm.SecondsPerLead;
    // The order matters: the length and the column count are set after Defaults, so the reset
    // cannot undo them.
    m_view->DisplayOptionsRhythm.Defaults();
    m_view->DisplayOptionsRhythm.SecondsPerLead = seconds;
    m_view->DisplayOptionsRhythm.Columns = 2;
    // Copied last, so that the current options include the restored length and the two columns.
    m_view->DisplayOptions = m_view->DisplayOptionsRhythm;
    m_view->GridOptions = Pages::PaperGridOptions();
    // Square paper ties the millivolts to the seconds.
    m_view->MilliVoltCombo->setEnabled(false);
    m_view->PrintButton->setEnabled(false);
    Pages::BlackenCaliperLines(*m_view);
    return true;
}

void CCaldris::OnUnRegister()
{
    SaveOptions();
}

void CCaldris::SaveOptions()
{
    // A page that was never initialised has no view whose options could be written.
    if (m_view)
        Pages::SavePageViewOptions(*m_view, m_optionsPath);
}

void CCaldris::resizeEvent(QResizeEvent* event)
{
    CPageFrame::resizeEvent(event);
    // Qt may resize the page before OnInitDialog has made the view.
    if (!m_view)
        return;
    // Leaves a margin of 2 pixels on each side: a page of 800 by 600 gives a view of 796 by 596 at
    // (2, 2).
    m_view->setGeometry(QRect(QPoint(0, 0), event->size()).adjusted(2, 2, -2, -2));
    m_view->raise();
    m_view->show();
}

void CCaldris::OnDocumentsCleared()
{
    // The pool's documents are gone already: forget every pointer into them.
    if (m_view)
        m_view->Clear();
    // Without a shown document OnBeatToggled announces nothing. Resetting the text series makes
    // the next set selection write its text, even if a new series happens to get the old address.
    m_shownDocument = nullptr;
    m_textSeries = nullptr;
}

void CCaldris::OnDocumentUnloaded(const std::string&, ZEVO::CECGDocument* document)
{
    // The view's recording is gone with the document's ECGs.
    if (document == m_shownDocument)
        OnDocumentsCleared();
}

void CCaldris::OnUnselect()
{
    if (m_view)
        m_view->Clear();
    // The shown document stays remembered, so OnDocumentUnloaded still recognises it later.
    m_textSeries = nullptr;
}

void CCaldris::OnSelectVisit(CVisitItem&) { OnUnselect(); }
void CCaldris::OnSelectSubject(CSubjectItem&) { OnUnselect(); }
void CCaldris::OnSelectSite(CSiteItem&) { OnUnselect(); }
void CCaldris::OnSelectTrial(CTrialCodeItem&) { OnUnselect(); }
void CCaldris::OnSelectRoot(CRootItem&) { OnUnselect(); }

void CCaldris::OnSelectNotLoaded(CLoadFailureItem& item)
{
    // A swap of rhythm and beats announces nothing until a recording is shown again.
    m_shownDocument = nullptr;
    m_textSeries = nullptr;
    if (!m_view)
        return;
    // Otherwise the text of the earlier recording would stay beside the notice.
    Pages::SetInfoText(*m_view, std::string());
    m_view->ShowNotice(QString::fromStdString(item.Text()));
}

// On false neither the view nor the remembered document and index have changed, so callers can
// simply stop.
bool CCaldris::DisplaySeries(const CAnnotationSetItem& item)
{
    if (!m_view || !item.m_pSeries)
        return false;
    // A derived series takes precedence and goes to the view together with its source series;
    // OnBeatToggled later needs both to describe the swap.
    if (item.m_pDerivedSeries)
        m_view->Display(item.m_pDerivedSeries, false, item.m_pSeries);
    else
        m_view->Display(item.m_pSeries, true, nullptr);
    // Whatever the level of the selection, a later swap of rhythm and beats announces this
    // recording, never the one shown before.
    m_shownDocument = item.m_pDocument;
    m_shownSeriesIndex = item.m_iSeriesIndex;
    return true;
}

bool CCaldris::DisplaySet(const CAnnotationSetItem& item)
{
    if (!DisplaySeries(item))
        return false;
    // The cast picks the annotation set overload. Passing null first means that a selection
    // without a set does not keep the set shown before.
    m_view->Display(static_cast<ZEVO::CECGAnnotationSet*>(nullptr));
    if (item.m_pAnnotationSet)
        m_view->Display(item.m_pAnnotationSet);
    return true;
}

void CCaldris::OnSelectAnnotationSet(CAnnotationSetItem& item)
{
    // DisplaySet has to come first: its success proves that there is a view, and it changes the
    // series that is then compared with the text's.
    if (DisplaySet(item) && m_view->ECG != m_textSeries)
        WriteInfoText(item);
}

void CCaldris::OnSelectAnnotation(CAnnotationItem& item)
{
    // DisplaySeries is tested last because it changes the view; an incomplete record is turned
    // away before that.
    if (!m_view || !item.m_pAnnotationSet || !item.m_pAnnotation || !DisplaySeries(item))
        return;
    m_view->Display(item.m_pAnnotationSet, item.m_pAnnotation);
    if (m_view->ECG != m_textSeries)
        WriteInfoText(item);
    m_view->UpdateView(0);
}

void CCaldris::OnSelectTimeSession(CTimeSessionItem& item)
{
    if (!m_view || !item.m_pSeries)
        return;
    // The display methods take the wider record, so the session part is copied into a fresh one.
    // Its derived series stays null, which makes DisplaySeries show the session's own series.
    CAnnotationSetItem set;
    static_cast<CTimeSessionItem&>(set) = item;
    // The first annotation set is shown by default; with none, the pointer stays null and the
    // series appears without a set.
    if (!item.m_pSeries->m_annotationSets.empty())
        set.m_pAnnotationSet = item.m_pSeries->m_annotationSets.front().get();
    DisplaySet(set);
    WriteInfoText(set);
    m_view->UpdateView(1);
}

void CCaldris::OnSelectDerivedTimeSession(CDerivedTimeSessionItem& item)
{
    if (!m_view)
        return;
    CAnnotationSetItem set;
    static_cast<CDerivedTimeSessionItem&>(set) = item;
    if (item.m_pDerivedSeries && !item.m_pDerivedSeries->m_annotationSets.empty())
        set.m_pAnnotationSet = item.m_pDerivedSeries->m_annotationSets.front().get();
    // The source series has not been checked yet in this handler; DisplaySet refuses a record
    // without one, even if it has a derived series.
    if (!DisplaySet(set))
        return;
    WriteInfoText(set);
    m_view->UpdateView(1);
}

// Chooses the text by level: device text for a derived series, interpretation statements for a
// series whose first annotation set exists, and otherwise the document's device text. With none of
// these the box is emptied. The caller must have checked m_view.
void CCaldris::WriteInfoText(const CDerivedTimeSessionItem& item)
{
    std::string text;
    try {
        if (item.m_pDerivedSeries) {
            if (item.m_pDocument)
                text = Pages::DerivedDeviceText(item.m_pDocument->m_annotatedECG,
                                                static_cast<unsigned>(item.m_iSeriesIndex),
                                                static_cast<unsigned>(item.m_iDerivedIndex));
        } else if (item.m_pSeries && !item.m_pSeries->m_annotationSets.empty() && item.m_pSeries->m_annotationSets.front()) {
            const std::shared_ptr<ZEVO::CECGAnnotationSet>& set = item.m_pSeries->m_annotationSets.front();
            // The statements are rebuilt only when the set or its stamp has changed. The cached
            // set is held weakly, so once it is freed lock() gives null and cannot match a new set
            // at the same address.
            if (m_statements.set.lock() != set || m_statements.stamp != set->stamp())
                m_statements = Statements{set, set->stamp(), Pages::InterpretationStatements(*set)};
            text = m_statements.text;
        } else if (item.m_pDocument) {
            text = Pages::DeviceText(item.m_pDocument->m_annotatedECG, static_cast<unsigned>(item.m_iSeriesIndex));
        }
    } catch (const std::exception& error) {
        // A header that cannot answer leaves the box empty.
        Core::DebugTrace() << "No device text: " << error.what() << Core::DebugTraceEndl;
    }
    // Runs after a caught exception too, so the text of the previous recording never remains.
    Pages::SetInfoText(*m_view, text);
    // Set even when the text is empty, so further set selections in this series do not try again.
    m_textSeries = item.m_pDerivedSeries ? static_cast<ZEVO::CECG*>(item.m_pDerivedSeries) : item.m_pSeries;
}

// Announces the swapped series as if it had been selected, using the document and index that
// DisplaySeries stored.
void CCaldris::OnBeatToggled()
{
    if (!m_view || !m_shownDocument)
        return;
    try {
        if (m_view->bRhythm) {
            CTimeSessionItem item;
            item.m_pDocument = m_shownDocument;
            item.m_pSeries = m_view->ECG;
            item.m_iSeriesIndex = m_shownSeriesIndex;
            SendData("OnSelectTimeSession", item);
        } else {
            CDerivedTimeSessionItem item;
            item.m_pDocument = m_shownDocument;
            item.m_pSeries = m_view->OtherECG;
            item.m_iSeriesIndex = m_shownSeriesIndex;
            // A series that is not a CMedianECG gives null here.
            item.m_pDerivedSeries = dynamic_cast<ZEVO::CMedianECG*>(m_view->ECG);
            // With medians A, B and C in the source series and B in the view, the index is 1.
            item.m_iDerivedIndex = DerivedIndexOf(m_view->OtherECG, m_view->ECG);
            SendData("OnSelectDerivedTimeSession", item);
        }
    } catch (const std::exception& error) {
        // Reached from a click: nothing may leave the handler.
        Core::DebugTrace() << "Cannot announce the swap: " << error.what() << Core::DebugTraceEndl;
    }
}

} // namespace ZEVO::Caldris
