#pragma once

#include "pages/Frame/CPageFrame.h"
#include "pages/Lintaro/StudyIndex.h"

#include <functional>
#include <string>

class QGroupBox;
class QRadioButton;
class QResizeEvent;

namespace ZEVO {
class CECG;
class CECGAnnotation;
class CECGAnnotationSet;
} // namespace ZEVO

namespace ZEVO::Lintaro {

class CDetailsView;

// The page "Summary": an HTML summary of whatever the study tree selects, from the templates of
// the template folder, with counts and lists from a study index of the loaded documents. While
// a data filter is on, the radio group "Show" chooses whether the counts cover all loaded
// documents or only the filtered ones.
class CLintaro : public ZEVO::Pages::CPageFrame
{
public:
    CLintaro();
    ~CLintaro() override;

    // Reads "Kernel" and "CommManager", makes the view and opens the start page.
    bool OnInitDialog() override;
    // The bus's logger goes with the bus: the view stops writing to it.
    void OnUnRegister() override;

    void OnDocumentAdded(const std::string& path, ZEVO::CECGDocument* document) override;
    void OnDocumentsCleared() override;
    void OnDocumentUnloaded(const std::string& path, ZEVO::CECGDocument* document) override;
    void OnDocumentForgotten(const std::string& path, ZEVO::CECGDocument* document) override;
    void OnUnselect() override;
    void OnSelectAnnotation(ZEVO::Framework::CAnnotationItem& item) override;
    void OnSelectAnnotationSet(ZEVO::Framework::CAnnotationSetItem& item) override;
    void OnSelectDerivedTimeSession(ZEVO::Framework::CDerivedTimeSessionItem& item) override;
    void OnSelectTimeSession(ZEVO::Framework::CTimeSessionItem& item) override;
    void OnSelectVisit(ZEVO::Framework::CVisitItem& item) override;
    void OnSelectSubject(ZEVO::Framework::CSubjectItem& item) override;
    void OnSelectSite(ZEVO::Framework::CSiteItem& item) override;
    void OnSelectTrial(ZEVO::Framework::CTrialCodeItem& item) override;
    void OnSelectRoot(ZEVO::Framework::CRootItem& item) override;
    // No summary: why the selected recording is missing.
    void OnSelectNotLoaded(ZEVO::Framework::CLoadFailureItem& item) override;

    // The summaries; each shows its text when the view exists.
    void ShowRoot();
    void ShowTrial();
    void ShowSite();
    void ShowSubject();
    void ShowVisit();
    void ShowTimeSession(bool primary, ZEVO::CECG* ecg);
    void ShowAnnotationSet();
    void ShowAnnotation();

    CDetailsView* GetView() const { return m_view; }
    const StudyIndex& GetAllIndex() const { return m_allIndex; }
    const StudyIndex& GetFilteredIndex() const { return m_filteredIndex; }
    const StudyIndex& GetIndexInUse() const { return *m_index; }

protected:
    void OnFilterOn(boost::any* payload) override;
    void OnFilterOff() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Clears the view and every pointer of the last selection.
    void ForgetSelection();
    void ArrangeControls();
    void OnShowAll(bool all);
    // Shows the summary file filled with values, when the view exists.
    void ShowSummary(const char* fileName, const std::function<std::vector<std::pair<std::string, std::string>>()>& values);
    // The template folder, or empty when it cannot be found.
    std::string Folder() const;

    CDetailsView* m_view = nullptr;
    StudyIndex m_allIndex;
    StudyIndex m_filteredIndex;
    StudyIndex* m_index = &m_allIndex;
    bool m_filterOn = false;
    bool m_showAll = true;
    // Shows the last selection again; empty when there is none (or its documents are gone).
    std::function<void()> m_redraw;
    std::string m_trialCode;
    ZEVO::CECGDocument* m_document = nullptr;
    ZEVO::CECG* m_series = nullptr;
    ZEVO::CECG* m_derivedSeries = nullptr;
    ZEVO::CECGAnnotationSet* m_annotationSet = nullptr;
    ZEVO::CECGAnnotation* m_annotation = nullptr;

    QGroupBox* m_showGroup = nullptr;   // 5024 "Show"
    QWidget* m_viewFrame = nullptr;     // 5018, never shown: where the view goes beside the group
    QRadioButton* m_filteredOnly = nullptr; // 6007
    QRadioButton* m_allLoaded = nullptr;    // 6006
};

} // namespace ZEVO::Lintaro
