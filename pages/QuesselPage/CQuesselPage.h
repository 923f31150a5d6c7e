#pragma once

#include "pages/Frame/CPageFrame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Graphics {
class CExternalView;
}

namespace ZEVO::QuesselPage {

// The page "Serial Comparison": the first four documents of the document pool, each with its first
// recording in rhythm form under its start time, in ECG views stacked one above the other. The
// views share one set of settings, kept in "QuesselPage.txt" in the configuration folder: a change
// in one reaches the others, and scrolling one vertically scrolls the others along.
class CQuesselPage : public ZEVO::Pages::CPageFrame
{
public:
    static constexpr int PaneCount = 4;

    CQuesselPage();
    ~CQuesselPage() override;

    // Creates the four panes with the comparison layout and the settings file over it.
    bool OnInitDialog() override;
    // Saves the settings: the page leaves the bus when the program ends.
    void OnUnRegister() override;

    void OnDocumentsCleared() override;
    // The panes show the first documents of the pool: every pane is cleared.
    void OnDocumentUnloaded(const std::string& path, ZEVO::CECGDocument* document) override;
    // The panes of the loaded set stand empty (none while fewer than two are loaded).
    void OnUnselect() override;
    // Any recording-level selection shows the first four documents of the pool, whichever was chosen.
    void OnSelectAnnotation(ZEVO::Framework::CAnnotationItem& item) override;
    void OnSelectAnnotationSet(ZEVO::Framework::CAnnotationSetItem& item) override;
    void OnSelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item) override;
    void OnSelectTimeSession(ZEVO::Framework::CTimeSessionItem& item) override;
    void OnSelectVisit(ZEVO::Framework::CVisitItem& item) override;
    void OnSelectSubject(ZEVO::Framework::CSubjectItem& item) override;
    void OnSelectSite(ZEVO::Framework::CSiteItem& item) override;
    void OnSelectTrial(ZEVO::Framework::CTrialCodeItem& item) override;
    void OnSelectRoot(ZEVO::Framework::CRootItem& item) override;
    // Every pane is cleared; the first one alone, over the whole page, says why the selected
    // recording is missing.
    void OnSelectNotLoaded(ZEVO::Framework::CLoadFailureItem& item) override;

    // Pane k (0 to 3); null until the page's tab is first shown.
    ZEVO::Graphics::CExternalView* GetPane(int k) const;
    // Panes filled by the last showing (all hidden when fewer than two).
    int GetPanesInUse() const { return m_panesInUse; }
    const std::string& GetOptionsPath() const { return m_optionsPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreatePane(int k);
    // Pane k's settings changed: they become every pane's and the file's.
    void OnPaneOptionsChanged(int k);
    void OnPaneScrolled(int k, unsigned code, unsigned position);
    // The pool's first documents (up to four) that a showing puts into the panes.
    std::vector<ZEVO::CECGDocument*> FirstDocuments();
    void ShowDocuments();
    void ShowDocumentInPane(ZEVO::Graphics::CExternalView& pane, ZEVO::CECGDocument& document);
    void LayoutPanes(int count);
    void SaveOptions();

    std::array<ZEVO::Graphics::CExternalView*, PaneCount> m_panes{}; // children of the page
    std::string m_optionsPath;
    std::int32_t m_panesInUse = 0;
    // Set while one pane's change or scroll is passed on, so the others do not pass it back.
    bool m_coupling = false;
    // Set while the first pane shows, over the whole page, why the selection is not loaded.
    bool m_noticeOnPage = false;
};

} // namespace ZEVO::QuesselPage
