#pragma once

#include "pages/Frame/CPageFrame.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZEVO {
class CECG;
class CECGAnnotationSet;
}
namespace ZEVO::Graphics {
class CExternalView;
}

namespace ZEVO::Caldris {

// The page "View": the recording selected in the study tree as calibrated ECG graphics, a time
// session in rhythm form and a derived series as representative beats, with the selected
// annotation set or annotation over it, and the device or the interpretation statements in the
// view's information box. Its view settings persist in "Graphicpage.txt" in the configuration
// folder. When the user swaps rhythm and representative beats in the view, the page announces the
// new selection so the other pages follow.
class CCaldris : public ZEVO::Pages::CPageFrame
{
public:
    CCaldris();
    ~CCaldris() override;

    // Creates the view, loads its settings and applies the page's fixed paper and layout.
    bool OnInitDialog() override;
    // Saves the view's settings: the page leaves the bus when the program ends.
    void OnUnRegister() override;

    void OnDocumentsCleared() override;
    void OnDocumentUnloaded(const std::string& path, ZEVO::CECGDocument* document) override;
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
    // The view drops the recording and its information box and shows why the selected one is missing.
    void OnSelectNotLoaded(ZEVO::Framework::CLoadFailureItem& item) override;

    // Null until the page's tab is first shown.
    ZEVO::Graphics::CExternalView* GetView() const { return m_view; }
    const std::string& GetOptionsPath() const { return m_optionsPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the item's series (or derived series) and remembers what is shown.
    bool DisplaySeries(const ZEVO::Framework::CAnnotationSetItem& item);
    // The same with the item's annotation set (none when it has none) drawn over it.
    bool DisplaySet(const ZEVO::Framework::CAnnotationSetItem& item);
    // The device of the item's series, or its interpretation statements, into the view's box.
    void WriteInfoText(const ZEVO::Framework::CDerivedTimeSessionItem& item);
    void OnBeatToggled();
    void SaveOptions();

    ZEVO::Graphics::CExternalView* m_view = nullptr; // a child of the page
    std::string m_optionsPath;
    // What the view shows, so a swap of rhythm and beats can be announced; the pointer leads into
    // the document pool and is forgotten when the pool is cleared.
    ZEVO::CECGDocument* m_shownDocument = nullptr;
    std::size_t m_shownSeriesIndex = 0;
    // The recording the information box describes, so that a selection of another recording at
    // any level never leaves the box describing the previous one.
    const ZEVO::CECG* m_textSeries = nullptr;
    // The interpretation statements last read, with the set they were read from and its stamp:
    // selecting the recording again reads them without walking a day's annotations twice.
    struct Statements {
        std::weak_ptr<const ZEVO::CECGAnnotationSet> set;
        std::uint64_t stamp = 0;
        std::string text;
    };
    Statements m_statements;
};

} // namespace ZEVO::Caldris
