#include "pages/Frame/tests/ViewPageFixture.h"

#include "controls/CxSkinButton.h"
#include "ecgmodel/CMedianECG.h"
#include "core/CLogger.h"
#include "core/TempFiles.h"
#include "graphics/options/CViewOptions.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/tests/FrameTestSupport.h"
#include "pages/Frame/PageViews.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include <cmath>

using namespace ZEVO::Pages::Testing;
using namespace ZEVO::Framework;
using ZEVO::Graphics::CExternalView;

namespace {

// A document of two recordings, each with one representative beat, made in memory.
class CTwoSeriesDocument : public ZEVO::CECGDocument
{
public:
    CTwoSeriesDocument() : ZEVO::CECGDocument("Test", "/two-series.xml", {}) { m_expectedECGs = 2; }

    void LoadECGs() override
    {
        clear();
        for (int n = 0; n < 2; ++n) {
            ZEVO::Tools::SynthOptions options;
            options.leadCount = 1;
            options.heartRate = 60.0 + 20.0 * n;
            auto ecg = std::make_shared<ZEVO::CECG>(m_path, nullptr, static_cast<std::uint16_t>(n + 1),
                                                    ZEVO::ProgressFunction{});
            ecg->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, ""), 400, 500, 0)->m_samples =
                ZEVO::Tools::SynthesizeLeads(options)[0];
            ZEVO::CMedianECG* median = ecg->AddMedian();
            median->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, ""), 400, 500, 0)->m_samples.assign(
                ecg->front()->m_samples.begin(), ecg->front()->m_samples.begin() + 600);
            push_back(ecg);
        }
    }
};

class CaldrisPage : public CViewPageFixture
{
protected:
    std::vector<std::string> Modules() const override { return {CALDRIS_MODULE}; }

    void Attach() override
    {
        m_page = Page("Caldris");
        ASSERT_NE(m_page, nullptr);
        const auto views = ViewsOf(m_page);
        ASSERT_EQ(views.size(), 1u);
        m_view = views.front();
    }

    static CTimeSessionItem Session(ZEVO::CECGDocument* document, std::size_t index = 0)
    {
        CTimeSessionItem item;
        item.m_pDocument = Loaded(document);
        item.m_pSeries = (*document)[index].get();
        item.m_iSeriesIndex = index;
        return item;
    }

    std::string InfoText() const { return m_view->TextField->toPlainText().toStdString(); }

    QWidget* m_page = nullptr;
    CExternalView* m_view = nullptr;
};

} // namespace

TEST_F(CaldrisPage, ShowsTheSelectedRecordingItsBeatsAndItsAnnotations)
{
    ZEVO::CECGDocument* example = Open(HL7_EXAMPLE);
    const CTimeSessionItem session = Session(example);
    Send("OnSelectTimeSession", session);
    EXPECT_EQ(m_view->ECG, session.m_pSeries);
    EXPECT_TRUE(m_view->bRhythm);
    EXPECT_EQ(m_view->OtherECG, session.m_pSeries->GetMedian(0));
    ASSERT_FALSE(session.m_pSeries->m_annotationSets.empty());
    EXPECT_FALSE(m_view->AnnotationOptions.empty()) << "the file's wave boundaries are drawn";
    // The file's set holds no interpretation: the box stays empty.
    EXPECT_EQ(InfoText(), "");
    Save(m_window.get(), "graphics_page_hl7_example_rhythm");

    CDerivedTimeSessionItem beats;
    static_cast<CTimeSessionItem&>(beats) = session;
    beats.m_pDerivedSeries = session.m_pSeries->GetMedian(0);
    ASSERT_NE(beats.m_pDerivedSeries, nullptr);
    Send("OnSelectDerivedTimeSession", beats);
    EXPECT_EQ(m_view->ECG, beats.m_pDerivedSeries);
    EXPECT_FALSE(m_view->bRhythm);
    EXPECT_EQ(m_view->OtherECG, session.m_pSeries);
    EXPECT_EQ(InfoText(), "Device: ELI250 5.3\nManufacturer: Mortara Instrument, Inc.");
    Save(m_window.get(), "graphics_page_hl7_example_beats");

    // One annotation selected: it and everything under it are marked, nothing else.
    CAnnotationItem marked;
    static_cast<CTimeSessionItem&>(marked) = session;
    marked.m_pAnnotationSet = session.m_pSeries->m_annotationSets.front().get();
    // An interval (the file's are boundaries of waves over all leads).
    for (auto it = marked.m_pAnnotationSet->begin(); it != marked.m_pAnnotationSet->end() && !marked.m_pAnnotation; ++it)
        if (*it && !std::isnan((*it)->x1) && !std::isnan((*it)->x2))
            marked.m_pAnnotation = it->get();
    ASSERT_NE(marked.m_pAnnotation, nullptr);
    Send("OnSelectAnnotation", marked);
    EXPECT_EQ(m_view->ECG, session.m_pSeries);
    int selected = 0;
    for (const auto& [annotation, options] : m_view->AnnotationOptions)
        selected += options.State == 1;
    EXPECT_EQ(m_view->AnnotationOptions.at(marked.m_pAnnotation).State, 1);
    EXPECT_EQ(selected, 1 + static_cast<int>(marked.m_pAnnotationSet->GetChildren(marked.m_pAnnotation).size()));
    m_view->Layout3x4Button->click(); // short strips, so the shading shows
    Save(m_window.get(), "graphics_page_hl7_example_annotation_selected");

    // A set selected without its annotations marked.
    CAnnotationSetItem set = marked;
    Send("OnSelectAnnotationSet", set);
    ASSERT_FALSE(m_view->AnnotationOptions.empty());
    for (const auto& [annotation, options] : m_view->AnnotationOptions)
        EXPECT_NE(options.State, 1);
}

TEST_F(CaldrisPage, TheBoxShowsTheStatementsOrElseTheDevice)
{
    ZEVO::Tools::SynthOptions options;
    ZEVO::CECGDocument* interpreted = Open(WriteRecording(m_folder, "interpreted.xml", options));
    options.annotations = false;
    options.median = false;
    ZEVO::CECGDocument* bare = Open(WriteRecording(m_folder, "bare.xml", options));

    Send("OnSelectTimeSession", Session(interpreted));
    EXPECT_EQ(InfoText(), "Sinus rhythm; Normal ECG; ");
    Save(m_window.get(), "graphics_page_synthetic_interpreted");

    Send("OnSelectTimeSession", Session(bare));
    EXPECT_EQ(InfoText(), "Device: --- sw: ---\nManufacturer: ---");
    EXPECT_FALSE(m_view->MedianButton->isEnabled()) << "a recording without beats has nothing to swap to";

    Send("OnSelectTimeSession", Session(Open(HL7_SAMPLE)));
    Save(m_window.get(), "graphics_page_sample");
}

TEST_F(CaldrisPage, UpperLevelsFiltersAndUnselectionClearTheGraphics)
{
    const CTimeSessionItem session = Session(Open(HL7_SAMPLE));
    const std::vector<std::pair<const char*, boost::any>> clearing = {
        {"OnSelectRoot", CRootItem()},
        {"OnSelectTrial", CTrialCodeItem()},
        {"OnSelectSite", CSiteItem()},
        {"OnSelectSubjet", CSubjectItem()},
        {"OnSelectVisit", CVisitItem()},
        {"FilterOn", std::vector<ZEVO::CECGDocument*>{session.m_pDocument}},
        {"FilterOff", boost::any()},
        {"OnUnselect", boost::any()},
    };
    for (const auto& [name, payload] : clearing) {
        Send("OnSelectTimeSession", session);
        ASSERT_EQ(m_view->ECG, session.m_pSeries);
        if (payload.empty())
            SendNull(name);
        else
            m_probe.SendData(name, payload);
        EXPECT_EQ(m_view->ECG, nullptr) << name;
    }
    // A subject message under the other spelling is not the tree's and changes nothing.
    Send("OnSelectTimeSession", session);
    Send("OnSelectSubject", CSubjectItem());
    EXPECT_EQ(m_view->ECG, session.m_pSeries);
    Save(m_window.get(), "graphics_page_after_subject_message");
}

TEST_F(CaldrisPage, ADocumentClosedFromThePoolLeavesThePageEmpty)
{
    const CTimeSessionItem session = Session(Open(HL7_EXAMPLE));
    Send("OnSelectTimeSession", session);
    ASSERT_TRUE(m_view->MedianButton->isEnabled());
    m_pool->CloseAllDocuments(true);
    EXPECT_EQ(m_view->ECG, nullptr);
    EXPECT_EQ(m_view->OtherECG, nullptr);
    EXPECT_TRUE(m_view->AnnotationOptions.empty());
    EXPECT_FALSE(m_view->Toolbar()->isVisible());
    // Painting touches nothing of the closed document.
    Save(m_window.get(), "graphics_page_empty");
    m_journal.clear();
    m_view->MedianButton->click();
    EXPECT_TRUE(Received().empty());
}

TEST_F(CaldrisPage, SwappingRhythmAndBeatsAnnouncesTheRecordingShown)
{
    auto* two = new CTwoSeriesDocument;
    m_pool->AddDocument(two, false);
    Send("OnSelectTimeSession", Session(Open(HL7_EXAMPLE)));

    // The second recording of another document, selected through its annotation set level.
    CAnnotationSetItem second;
    static_cast<CTimeSessionItem&>(second) = Session(two, 1);
    Send("OnSelectAnnotationSet", second);
    ASSERT_EQ(m_view->ECG, (*two)[1].get());
    m_journal.clear();
    m_view->MedianButton->click();
    ASSERT_EQ(Received(), (std::vector<std::string>{"Caldris,OnSelectDerivedTimeSession"}));
    const auto beats = boost::any_cast<CDerivedTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(beats.m_pDocument, two);
    EXPECT_EQ(beats.m_pSeries, (*two)[1].get());
    EXPECT_EQ(beats.m_iSeriesIndex, 1u);
    EXPECT_EQ(beats.m_pDerivedSeries, (*two)[1]->GetMedian(0));
    EXPECT_EQ(beats.m_iDerivedIndex, 0u);

    m_view->MedianButton->click();
    ASSERT_EQ(Received().back(), "Caldris,OnSelectTimeSession");
    const auto rhythm = boost::any_cast<CTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(rhythm.m_pDocument, two);
    EXPECT_EQ(rhythm.m_pSeries, (*two)[1].get());
    EXPECT_EQ(rhythm.m_iSeriesIndex, 1u);
}

TEST_F(CaldrisPage, ThePagesPaperAndLayoutWinOverTheFileButTheStripLengthSurvives)
{
    const auto expectFixed = [this] {
        EXPECT_EQ(m_view->GridOptions.ResolutionMode, 1);
        EXPECT_EQ(m_view->GridOptions.LeastPixelsBetweenThinLines, 1);
        EXPECT_EQ(m_view->GridOptions.GridXThick, 100);
        EXPECT_EQ(m_view->GridOptions.GridXThin, 20);
        EXPECT_EQ(m_view->GridOptions.GridYThick, 500);
        EXPECT_EQ(m_view->GridOptions.GridYThin, 100);
        EXPECT_EQ(m_view->GridOptions.ResolutionLabel, "50 mm/S 10 mm/mV");
        EXPECT_TRUE(m_view->GridOptions.bEmphasizedGrid);
        EXPECT_EQ(m_view->DisplayOptionsRhythm.Columns, 2);
        EXPECT_EQ(m_view->DisplayOptionsRhythm.LeadPerColumn, 12);
        EXPECT_FALSE(m_view->MilliVoltCombo->isEnabled());
        EXPECT_FALSE(m_view->PrintButton->isEnabled());
        // Black caliper lines around labels that keep their yellow fill, so the value stays legible.
        for (const auto* caliper : {m_view->Calipers->m_time.get(), m_view->Calipers->m_voltage.get()}) {
            EXPECT_EQ(caliper->GetParametres().lineColour, 0u);
            EXPECT_EQ(caliper->GetParametres().labelColour, 0x00FFFFu);
        }
    };
    expectFixed();
    EXPECT_EQ(m_view->DisplayOptionsRhythm.SecondsPerLead, 10.0f);

    Send("OnSelectTimeSession", Session(Open(HL7_SAMPLE)));
    m_view->Layout3x4Button->click();
    ASSERT_EQ(m_view->DisplayOptionsRhythm.Columns, 4);
    m_view->GridOptions.GridXThin = 40;
    Stop();
    ASSERT_TRUE(fs::exists(fs::path(ConfigFolder()) / "Graphicpage.txt"));

    Start();
    Attach();
    expectFixed();
    EXPECT_EQ(m_view->DisplayOptionsRhythm.SecondsPerLead, 2.5f);
}

// A settings file that does not load leaves the view as it was and says so in the log; a missing
// file is no news.
TEST(PageViewOptions, AFileThatDoesNotLoadKeepsTheViewsSettingsWithAWarning)
{
    ZEVO::Framework::Testing::EnsureApplication();
    const ZEVO::Core::CTempFolder folder("pageviewoptions");
    const std::string broken = folder.File("Graphicpage.txt");
    std::ofstream(broken) << "22 serialization::archive 19 0 0 1000000000000 grid";
    ZEVO::Logging::CLogger logger("Test Logger");
    ZEVO::Framework::Testing::CCollectingLogHandler log;
    logger.AddHandler(&log);
    ZEVO::Core::CPropertyMap page;
    page.SetProperty("Logger", &logger);
    std::unique_ptr<ZEVO::Graphics::CExternalView> view(ZEVO::Pages::CreatePageView(nullptr));
    view->GridOptions.GridXThin = 33;
    ZEVO::Pages::LoadPageViewOptions(page, *view, broken);
    ZEVO::Pages::LoadPageViewOptions(page, *view, folder.File("missing.txt"));
    EXPECT_EQ(view->GridOptions.GridXThin, 33);
    EXPECT_EQ(log.m_messages,
              std::vector<std::string>{"Cannot load configuration file " + broken + "; the view keeps its settings"});
    logger.RemoveHandler(&log);
}
