#include "pages/QuesselPage/CQuesselPage.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "core/DebugTrace.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/view/CExternalView.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "pages/Frame/PageViews.h"
#include "pages/Frame/RecordingTexts.h"
#include "pages/QuesselPage/PaneLayout.h"

#include <QResizeEvent>

#include <stdexcept>
#include <vector>

namespace ZEVO::QuesselPage {

using namespace ZEVO::Framework;
using ZEVO::Graphics::CExternalView;

namespace {

// The settings the panes share (those of the settings file); each pane keeps the layout in force
// for what it shows.
void CopySharedOptions(const CExternalView& from, CExternalView& to)
{
    to.GridOptions = from.GridOptions;
    to.SignalOptions = from.SignalOptions;
    to.AnnOptions = from.AnnOptions;
    to.SelectedAnnotation = from.SelectedAnnotation;
    to.DisplayOptionsRhythm = from.DisplayOptionsRhythm;
    to.DisplayOptionsRepBeat = from.DisplayOptionsRepBeat;
    to.DisplayOptions = to.bRhythm ? to.DisplayOptionsRhythm : to.DisplayOptionsRepBeat;
}

class CouplingGuard
{
public:
    explicit CouplingGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CouplingGuard() { m_flag = false; }
    CouplingGuard(const CouplingGuard&) = delete;
    CouplingGuard& operator=(const CouplingGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

CQuesselPage::CQuesselPage()
    : CPageFrame("QuesselPage", "Serial Comparison")
{
}

CQuesselPage::~CQuesselPage()
{
    SaveOptions();
}

CExternalView* CQuesselPage::GetPane(int k) const
{
    return k >= 0 && k < PaneCount ? m_panes[static_cast<std::size_t>(k)] : nullptr;
}

bool CQuesselPage::OnInitDialog()
{
    CPageFrame::OnInitDialog();
    m_optionsPath = ZEVO::Pages::PageOptionsPath(*this, "QuesselPage.txt");
    for (int k = 0; k < PaneCount; ++k) {
        CreatePane(k);
        CExternalView* pane = m_panes[static_cast<std::size_t>(k)];
        pane->SignalViewChanged.connect([this, k] { OnPaneOptionsChanged(k); });
        pane->SignalVScroll.connect([this, k](unsigned code, unsigned position) { OnPaneScrolled(k, code, position); });
    }
    return true;
}

void CQuesselPage::CreatePane(int k)
{
    CExternalView* pane = ZEVO::Pages::CreatePageView(this);
    pane->setGeometry(QRect());
    // Three leads at a time, scrolled together, without time rulers.
    ZEVO::Graphics::CViewOptions display;
    display.Defaults();
    display.Settings &= ~0xF0000;
    display.LeadPerColumn = 3;
    pane->DisplayOptionsRhythm = display;
    pane->DisplayOptionsRepBeat = display;
    pane->DisplayOptions = display;
    pane->GridOptions = ZEVO::Pages::PaperGridOptions();
    // The file, when there is one, wins over the page's starting settings.
    ZEVO::Pages::LoadPageViewOptions(*this, *pane, m_optionsPath);
    ZEVO::Pages::BlackenCaliperLines(*pane);
    m_panes[static_cast<std::size_t>(k)] = pane;
}

void CQuesselPage::OnUnRegister()
{
    SaveOptions();
}

void CQuesselPage::SaveOptions()
{
    if (m_panes[0])
        ZEVO::Pages::SavePageViewOptions(*m_panes[0], m_optionsPath);
}

void CQuesselPage::OnPaneOptionsChanged(int k)
{
    if (m_coupling)
        return;
    const CouplingGuard guard(m_coupling);
    const CExternalView& source = *m_panes[static_cast<std::size_t>(k)];
    // The others take the settings from the pane itself, so a folder that cannot be written
    // does not cost the change for this run.
    if (!m_optionsPath.empty())
        m_panes[static_cast<std::size_t>(k)]->Serialize(m_optionsPath);
    for (int other = 0; other < PaneCount; ++other) {
        CExternalView* pane = m_panes[static_cast<std::size_t>(other)];
        if (other == k || !pane)
            continue;
        CopySharedOptions(source, *pane);
        pane->UpdateView(1);
    }
}

void CQuesselPage::OnPaneScrolled(int k, unsigned code, unsigned position)
{
    if (m_coupling)
        return;
    const CouplingGuard guard(m_coupling);
    for (int other = 0; other < PaneCount; ++other)
        if (other != k && m_panes[static_cast<std::size_t>(other)])
            m_panes[static_cast<std::size_t>(other)]->VScroll(code, position);
}

void CQuesselPage::OnDocumentsCleared()
{
    // The pool's documents are gone already: no pane may keep a pointer into them, and none may
    // be laid out again (as a change in another pane would have it) before it is cleared.
    const CouplingGuard guard(m_coupling);
    m_noticeOnPage = false;
    for (CExternalView* pane : m_panes)
        if (pane)
            pane->Clear();
}

void CQuesselPage::OnDocumentUnloaded(const std::string&, ZEVO::CECGDocument*)
{
    OnDocumentsCleared();
}

void CQuesselPage::OnUnselect()
{
    OnDocumentsCleared();
    if (!m_panes[0])
        return;
    // No recording is selected: the panes a showing of the loaded set takes stand empty, each
    // saying that the element has no graphics, whatever the page showed before (none while fewer
    // than two are loaded).
    m_panesInUse = static_cast<std::int32_t>(FirstDocuments().size());
    LayoutPanes(m_panesInUse);
}

void CQuesselPage::OnSelectVisit(CVisitItem&) { OnUnselect(); }
void CQuesselPage::OnSelectSubject(CSubjectItem&) { OnUnselect(); }
void CQuesselPage::OnSelectSite(CSiteItem&) { OnUnselect(); }
void CQuesselPage::OnSelectTrial(CTrialCodeItem&) { OnUnselect(); }
void CQuesselPage::OnSelectRoot(CRootItem&) { OnUnselect(); }
void CQuesselPage::OnSelectNotLoaded(CLoadFailureItem& item)
{
    OnDocumentsCleared();
    if (!m_panes[0])
        return;
    m_noticeOnPage = true;
    m_panesInUse = 0;
    LayoutPanes(m_panesInUse);
    m_panes[0]->ShowNotice(QString::fromStdString(item.Text()));
}

void CQuesselPage::OnSelectAnnotation(CAnnotationItem&) { ShowDocuments(); }
void CQuesselPage::OnSelectAnnotationSet(CAnnotationSetItem&) { ShowDocuments(); }
void CQuesselPage::OnSelectDerivedTimeSession(CDerivedTimeSessionItem&) { ShowDocuments(); }
void CQuesselPage::OnSelectTimeSession(CTimeSessionItem&) { ShowDocuments(); }

std::vector<ZEVO::CECGDocument*> CQuesselPage::FirstDocuments()
{
    // Path order; an entry whose file is not open yet takes no pane, so the panes shown are
    // always the panes filled.
    auto* pool = GetProperty<ZEVO::PluginSystem::CDocumentPool*>("DocumentPool");
    std::vector<ZEVO::CECGDocument*> first;
    for (auto entry = pool->begin(); entry != pool->end() && first.size() < PaneCount; ++entry)
        if (entry->second.document)
            first.push_back(entry->second.document.get());
    return first;
}

void CQuesselPage::ShowDocuments()
{
    if (!m_panes[0])
        return; // the tab was never shown
    const std::vector<ZEVO::CECGDocument*> shown = FirstDocuments();
    // Showing is no change of settings: no pane is passed on to the others meanwhile, since a
    // document read again here may have replaced the recording another pane still holds.
    const CouplingGuard guard(m_coupling);
    m_noticeOnPage = false;
    // Placed first, so each pane lays its recording and caption out at its own size.
    m_panesInUse = static_cast<std::int32_t>(shown.size());
    LayoutPanes(m_panesInUse);
    for (std::size_t k = 0; k < PaneCount; ++k) {
        CExternalView& pane = *m_panes[k];
        if (k < shown.size())
            ShowDocumentInPane(pane, *shown[k]);
        else if (pane.ECG)
            pane.Clear(); // a hidden pane keeps no recording either
    }
}

void CQuesselPage::ShowDocumentInPane(CExternalView& pane, ZEVO::CECGDocument& document)
{
    if (document.size() != document.m_expectedECGs) {
        try {
            document.LoadECGs();
        } catch (const std::exception& error) {
            ZEVO::Core::DebugTrace() << "Cannot show " << document.m_path << ": " << error.what()
                                     << ZEVO::Core::DebugTraceEndl;
            ZEVO::Pages::SetInfoText(pane, std::string());
            pane.ShowNotice(QString::fromStdString(CLoadFailureItem{document.m_path, error.what()}.Text()));
            return;
        }
    }
    std::string caption;
    try {
        caption = ZEVO::Pages::StartTimeCaption(document.m_annotatedECG);
    } catch (const std::exception&) {
        // No start time to show.
    }
    ZEVO::Pages::SetInfoText(pane, caption);
    if (!document.empty() && document.front())
        pane.Display(document.front().get(), true, nullptr);
    else
        pane.Clear(); // never the previous document's recording under this one's time
}

void CQuesselPage::LayoutPanes(int count)
{
    std::array<QRect, PaneCount> places = ComparisonPaneRects(rect(), count);
    if (m_noticeOnPage)
        places[0] = rect().adjusted(2, 2, -2, -2);
    for (int k = 0; k < PaneCount; ++k) {
        CExternalView* pane = m_panes[static_cast<std::size_t>(k)];
        if (!pane)
            continue;
        pane->setGeometry(places[static_cast<std::size_t>(k)]);
        if (!places[static_cast<std::size_t>(k)].isEmpty()) {
            pane->raise();
            pane->show();
        }
    }
}

void CQuesselPage::resizeEvent(QResizeEvent* event)
{
    CPageFrame::resizeEvent(event);
    LayoutPanes(m_panesInUse);
}

} // namespace ZEVO::QuesselPage
