#include "pages/Frame/tests/ViewPageFixture.h"
#include "pages/Frame/tests/LeadTraces.h"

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
#include "graphics/tests/AnnotationWalk.h"
#include "graphics/tests/WholeText.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace ZEVO::Pages::Testing;
using namespace ZEVO::Framework;
using ZEVO::Graphics::CExternalView;
using ZEVO::Graphics::Testing::FullWalk;
using ZEVO::Graphics::Testing::Held;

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

// A document of one flat lead II of the given length and rate, made in memory.
class CFlatDocument : public ZEVO::CECGDocument
{
public:
    CFlatDocument(double seconds, int rate)
        : ZEVO::CECGDocument("Test", "/flat.xml", {})
        , m_seconds(seconds)
        , m_rate(rate)
    {
        m_expectedECGs = 1;
    }

    void LoadECGs() override
    {
        clear();
        auto ecg = std::make_shared<ZEVO::CECG>(m_path, nullptr, std::uint16_t{1}, ZEVO::ProgressFunction{});
        ecg->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, ""), 400, static_cast<std::uint32_t>(m_rate), 0)
            ->m_samples.assign(static_cast<std::size_t>(std::llround(m_seconds * m_rate)), 0);
        push_back(ecg);
    }

private:
    double m_seconds;
    int m_rate;
};

// A document of one 12-lead recording at 500 Hz of the given length (ten synthetic seconds over
// and over), whose annotation set holds what a generated day-long file's does: the heart rate,
// the interpretation with its statements, and every beat at 72 a minute holding its P, QRS and T.
// Without annotations, the recording has no annotation set.
class CAnnotatedDocument : public ZEVO::CECGDocument
{
public:
    CAnnotatedDocument(const std::string& path, double seconds, bool annotations = true)
        : ZEVO::CECGDocument("Test", path, {})
        , m_seconds(seconds)
        , m_annotations(annotations)
    {
        m_expectedECGs = 1;
    }

    void LoadECGs() override
    {
        using namespace ZEVO::AnnotationMode;
        clear();
        auto ecg = std::make_shared<ZEVO::CECG>(m_path, nullptr, std::uint16_t{1}, ZEVO::ProgressFunction{});
        const auto block = ZEVO::Tools::SynthesizeLeads(ZEVO::Tools::SynthOptions());
        const auto repeats = static_cast<std::size_t>(m_seconds / 10.0);
        for (std::size_t k = 0; k < block.size(); ++k) {
            std::vector<short>& samples =
                ecg->AddChannel(ZEVO::CLeadID(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(5 + k), ""), 400, 500, 0)
                    ->m_samples;
            samples.reserve(block[k].size() * repeats);
            for (std::size_t r = 0; r < repeats; ++r)
                samples.insert(samples.end(), block[k].begin(), block[k].end());
        }
        if (!m_annotations) {
            push_back(ecg);
            return;
        }
        ZEVO::CECGAnnotationSet* set = ecg->AddAnnotationSet();
        set->AddAnnotation(NUMERIC, "HR");
        ZEVO::CECGAnnotation* interpretation = set->AddAnnotation(CONTAINER, "Interpretation");
        set->AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_STATEMENT, interpretation)->m_text = "Sinus rhythm";
        set->AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_SUMMARY, interpretation)->m_text = "Normal ECG";
        for (double peak = 0.4; peak + 0.45 < m_seconds; peak += 60.0 / 72.0) {
            // Straight into the tree: finding the parent by its pointer walks the whole set.
            const auto beat = set->insert(set->end(), std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(BEAT, "N")));
            for (const auto& [label, onset, offset] : {std::tuple{"P", -0.2, -0.1}, std::tuple{"QRS", -0.05, 0.05},
                                                       std::tuple{"T", 0.07, 0.42}}) {
                auto wave = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(WAVE, label));
                wave->x1 = static_cast<float>((peak + onset) * 500);
                wave->x2 = static_cast<float>((peak + offset) * 500);
                set->append_child(beat, wave);
            }
        }
        push_back(ecg);
    }

private:
    double m_seconds;
    bool m_annotations;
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

    // The selection of an annotation of the recording's set, as the study tree sends it.
    static CAnnotationItem AnnotationOf(const CTimeSessionItem& session, ZEVO::CECGAnnotationSet* set,
                                        ZEVO::CECGAnnotation* selected)
    {
        CAnnotationItem item;
        static_cast<CTimeSessionItem&>(item) = session;
        item.m_pAnnotationSet = set;
        item.m_pAnnotation = selected;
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

// Every lead of a recording of one to twelve leads is drawn in a row of its own, on the two columns
// the page starts on and in one to four columns, in rhythm and in representative beats (laid over
// each other, as the beats start, and side by side). No lead's row is lower than the rows of the
// twelve-lead recording (shown first) in the same layout, and its label lies inside it: three
// Holter leads on the page's two columns get three rows, not one row shared.
TEST_F(CaldrisPage, EveryLeadOfTheRecordingIsDrawnInEveryLayout)
{
    std::map<std::string, int> twelveLeadBands; // by layout
    for (const int count : {12, 1, 2, 3, 8}) {
        ZEVO::CECGDocument* document =
            Open(WriteRecordingOfLeads(m_folder, std::to_string(count) + "_leads.xml", LeadNames(count)));
        const CTimeSessionItem session = Session(document);
        ASSERT_EQ(session.m_pSeries->size(), static_cast<std::size_t>(count));
        Send("OnSelectTimeSession", session);
        const auto check = [&](const std::string& layout) {
            SCOPED_TRACE(std::to_string(count) + " leads, " + layout);
            QApplication::processEvents();
            ASSERT_EQ(m_view->DisplayedLeads.size(), static_cast<std::size_t>(count));
            EXPECT_EQ(LeadsInColumns(*m_view), DisplayedLabels(*m_view));
            EXPECT_EQ(LeadsWithoutTrace(*m_view, m_view->grab().toImage()), std::vector<std::string>{});
            if (count == 12)
                twelveLeadBands[layout] = LowestBand(*m_view);
            EXPECT_EQ(CrampedLeads(*m_view, twelveLeadBands.at(layout)), std::vector<std::string>{});
        };
        ASSERT_EQ(m_view->DisplayOptions.Columns, 2);
        check("rhythm at the page's start");
        if (count == 1)
            Save(m_window.get(), "graphics_page_one_lead");
        if (count == 3)
            Save(m_window.get(), "graphics_page_three_leads");
        const std::uint32_t signalColour = m_view->SignalOptions.rgbColor;
        m_view->SignalOptions.rgbColor = OwnSignalColour;
        const auto inColumns = [&](const std::string& mode) {
            for (short columns = 1; columns <= 4; ++columns) {
                m_view->DisplayOptions.Columns = columns;
                m_view->DisplayOptions.LeadPerColumn = 12;
                m_view->UpdateView(1);
                check(mode + " in " + std::to_string(columns) + " columns");
            }
        };
        inColumns("rhythm");

        CDerivedTimeSessionItem beats;
        static_cast<CTimeSessionItem&>(beats) = session;
        beats.m_pDerivedSeries = session.m_pSeries->GetMedian(0);
        ASSERT_NE(beats.m_pDerivedSeries, nullptr);
        Send("OnSelectDerivedTimeSession", beats);
        ASSERT_TRUE(m_view->DisplayOptions.Superimposed);
        check("beats as they start");
        inColumns("superimposed beats");
        m_view->DisplayOptions.Superimposed = false;
        inColumns("beats");
        m_view->DisplayOptions.Superimposed = true;
        m_view->SignalOptions.rgbColor = signalColour;
        m_view->UpdateView(1);
        // The next recording on a page as it starts.
        Stop();
        Start();
        Attach();
    }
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

// The whole of a long recording chosen as the strip length is what the page keeps: the next start
// shows it, whole, on a 10 s recording.
TEST_F(CaldrisPage, AStripLengthOfAnyRecordingSurvivesTheNextStartAsChosen)
{
    for (const auto& [seconds, rate, text] : {std::tuple{21474.84, 100, "21474.84 seconds"},
                                              std::tuple{86400.0, 1, "86400 seconds"}}) {
        SCOPED_TRACE(text);
        auto* day = new CFlatDocument(seconds, rate);
        m_pool->AddDocument(day, false);
        Send("OnSelectTimeSession", Session(day));
        QComboBox* box = m_view->SecondsCombo;
        const int item = box->findText(text);
        ASSERT_GE(item, 0) << box->itemText(box->count() - 1).toStdString();
        box->setCurrentIndex(item);
        emit box->activated(item);
        ASSERT_EQ(m_view->DisplayOptionsRhythm.SecondsPerLead, static_cast<float>(seconds));
        Stop();

        Start();
        Attach();
        Send("OnSelectTimeSession", Session(Open(HL7_SAMPLE)));
        QApplication::processEvents();
        EXPECT_EQ(m_view->DisplayOptionsRhythm.SecondsPerLead, static_cast<float>(seconds));
        EXPECT_EQ(m_view->SecondsCombo->currentText().toStdString(), text);
        EXPECT_TRUE(ZEVO::Graphics::Testing::ShowsWholeText(*m_view->SecondsCombo)) << m_view->SecondsCombo->width();
        Save(m_view->Toolbar(), "graphics_page_next_start_" + std::to_string(static_cast<int>(seconds)) + "s");
    }
}

// The whole of a long recording kept as the strip length from the last session, and a recording
// as long opened at the next start, whose leads have no summaries yet: the page's first paint
// works out no trace from the leads' samples on the window's thread (an hour of 12 leads here; a
// day took it 1.5 s), it leaves those traces to the summaries on their way; once they have come,
// the picture shows every lead and is the one drawn from the summaries from the start. (Without
// annotations: over a whole hour their shading covers the traces.)
TEST_F(CaldrisPage, AWholeLengthKeptShowsALongRecordingWithoutReadingItsSamplesOnTheWindowsThread)
{
    using ZEVO::Graphics::COLUMN_1;
    using ZEVO::Graphics::ColumnCount;
    constexpr double Seconds = 3600.0;
    auto* chosen = new CAnnotatedDocument("/hour-chosen.xml", Seconds);
    m_pool->AddDocument(chosen, false);
    Send("OnSelectTimeSession", Session(chosen));
    QComboBox* box = m_view->SecondsCombo;
    const int whole = box->count() - 1;
    ASSERT_EQ(box->itemText(whole).toStdString(), "3600 seconds");
    box->setCurrentIndex(whole);
    emit box->activated(whole);
    Stop();
    m_pool->CloseAllDocuments(true);

    Start();
    Attach();
    ASSERT_EQ(m_view->DisplayOptionsRhythm.SecondsPerLead, static_cast<float>(Seconds));
    auto* shown = new CAnnotatedDocument("/hour-shown.xml", Seconds, false);
    m_pool->AddDocument(shown, false);
    const CTimeSessionItem session = Session(shown);
    const auto walked = [this] {
        std::size_t samples = 0;
        for (int kind = COLUMN_1; kind <= ColumnCount(m_view->DisplayOptions); ++kind)
            samples += m_view->Panel(kind)->SamplesWalked();
        return samples;
    };
    const auto awaited = [this] {
        std::size_t leads = 0;
        for (int kind = COLUMN_1; kind <= ColumnCount(m_view->DisplayOptions); ++kind)
            leads += m_view->Panel(kind)->TracesAwaited();
        return leads;
    };
    // The summaries come through the event loop: the first paint is made before any of them.
    Send("OnSelectTimeSession", session);
    ASSERT_TRUE(m_view->Summaries().empty());
    const QImage first = m_view->grab().toImage();
    Save(m_view, "graphics_page_whole_hour_kept_first_paint");
    EXPECT_EQ(walked(), 0u) << "samples read for the traces of the first paint";
    EXPECT_GT(awaited(), 0u);

    for (int wait = 0; wait < 2000 && m_view->Summaries().size() < shown->front()->size(); ++wait) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(m_view->Summaries().size(), shown->front()->size());
    QApplication::processEvents();
    const QImage finished = m_view->grab().toImage();
    Save(m_view, "graphics_page_whole_hour_kept");
    EXPECT_EQ(walked(), 0u);
    EXPECT_EQ(awaited(), 0u);
    EXPECT_NE(finished, first);
    EXPECT_EQ(LeadsWithoutTrace(*m_view, finished), std::vector<std::string>{});

    // Selected again, the recording is drawn from the summaries the view holds from its first paint on.
    Send("OnSelectVisit", CVisitItem());
    Send("OnSelectTimeSession", session);
    EXPECT_EQ(awaited(), 0u);
    EXPECT_EQ(m_view->grab().toImage(), finished);
    EXPECT_EQ(walked(), 0u);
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

// What a reviewer does on a long recording costs the window no more than on a 10 s one: the
// recording selected again (straight from a beat row, and after its visit), a beat row clicked,
// another seconds per lead chosen. Each is timed on the GUI thread's processor clock, paint
// included, against the same on 10 s in this process; the view keeps what the last selection
// built, its lead summaries included, and its annotation settings are always those of a walk of
// the whole set. Six hours (25,920 beats, 103,680 annotations, 260 MB of samples) show a walk per
// selection well apart from the 10 s file while the suite keeps to its time and memory.
TEST_F(CaldrisPage, SelectionsOnALongRecordingCostNoMoreThanOnTenSeconds)
{
    const auto processor = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const auto timed = [&](const std::function<void()>& action) {
        QApplication::processEvents();
        const double start = processor();
        action();
        QApplication::processEvents(); // the repaint
        return processor() - start;
    };
    const std::vector<std::string> actions = {"the recording again", "the recording after its visit", "a beat row",
                                              "another seconds per lead"};
    // The least of some rounds of each action, in seconds.
    const auto measure = [&](double seconds, const char* name) {
        auto* document = new CAnnotatedDocument(std::string("/") + name + ".xml", seconds);
        m_pool->AddDocument(document, false);
        const CTimeSessionItem session = Session(document);
        ZEVO::CECGAnnotationSet* set = session.m_pSeries->m_annotationSets.front().get();
        std::vector<ZEVO::CECGAnnotation*> beats;
        for (auto it = set->begin(); it != set->end(); ++it)
            if ((*it)->m_id.m_mode == ZEVO::AnnotationMode::BEAT)
                beats.push_back(it->get());
        Send("OnSelectTimeSession", session);
        for (int wait = 0; wait < 6000 && m_view->Summaries().size() < session.m_pSeries->size(); ++wait) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(m_view->Summaries().size(), session.m_pSeries->size()) << name << ": every lead summarised";
        // Held weakly: a summary kept alive here would be found again by any new build.
        std::map<const ZEVO::CDataChannel<short>*, std::weak_ptr<const ZEVO::Graphics::CTraceSummary>> summaries;
        for (const auto& [lead, summary] : m_view->Summaries())
            summaries.emplace(lead, summary);
        std::vector<double> least(actions.size(), 1e9);
        for (int round = 0; round < 7; ++round) {
            CAnnotationItem beat;
            static_cast<CTimeSessionItem&>(beat) = session;
            beat.m_pAnnotationSet = set;
            beat.m_pAnnotation = beats[(static_cast<std::size_t>(round) * 7919) % beats.size()];
            const double times[] = {
                timed([&] { Send("OnSelectTimeSession", session); }),
                [&] {
                    Send("OnSelectVisit", CVisitItem());
                    return timed([&] { Send("OnSelectTimeSession", session); });
                }(),
                timed([&] { Send("OnSelectAnnotation", beat); }),
                timed([&] {
                    m_view->SecondsCombo->setCurrentIndex(round % 2);
                    m_view->SecondsCombo->activated(round % 2);
                }),
            };
            for (std::size_t k = 0; k < actions.size(); ++k)
                least[k] = std::min(least[k], times[k]);
            EXPECT_EQ(Held(m_view->AnnotationOptions), FullWalk(*set, m_view->AnnOptions, beat.m_pAnnotation)) << name;
        }
        EXPECT_EQ(m_view->Summaries().size(), summaries.size()) << name;
        for (const auto& [lead, summary] : m_view->Summaries())
            EXPECT_EQ(summary, summaries[lead].lock()) << name << ": the leads are not summarised again";
        Send("OnSelectTimeSession", session);
        EXPECT_EQ(Held(m_view->AnnotationOptions), FullWalk(*set, m_view->AnnOptions, nullptr)) << name;
        EXPECT_EQ(InfoText(), "Sinus rhythm; Normal ECG; ") << name;
        Save(m_window.get(), std::string("graphics_page_selections_") + name);
        return least;
    };
    const std::vector<double> shortOne = measure(10.0, "ten_seconds");
    const std::vector<double> longOne = measure(6 * 3600.0, "six_hours");
    for (std::size_t k = 0; k < actions.size(); ++k)
        std::printf("%s: %.3f ms on six hours, %.3f ms on 10 s\n", actions[k].c_str(), longOne[k] * 1e3, shortOne[k] * 1e3);
    for (std::size_t k = 0; k < actions.size(); ++k)
        EXPECT_LT(longOne[k], 3.0 * shortOne[k] + 1e-4)
            << actions[k] << ": " << longOne[k] * 1e3 << " ms on six hours, " << shortOne[k] * 1e3 << " ms on 10 s";
}

// Six hours of twelve leads at 100 Hz read by the HL7 reader from a generated file: its beats are
// containers (a kind without settings) holding the time markers of their wave boundaries. Selections as the study
// tree sends them (the recording, beat after beat, a boundary, the set, a beat near the end, the
// recording again) leave the view's annotation settings after each exactly as the plain walk of
// the whole set gives them; the page with a beat near the end selected, its strips at the end of
// the recording, is saved.
TEST_F(CaldrisPage, BeatSelectionsOnARecordingReadFromAFileFollowThePlainWalk)
{
    ZEVO::Tools::SynthOptions options;
    options.seconds = 6 * 3600.0;
    options.sampleRate = 100;
    const CTimeSessionItem session = Session(Open(WriteRecording(m_folder, "six_hours.xml", options)));
    ASSERT_FALSE(session.m_pSeries->m_annotationSets.empty());
    ZEVO::CECGAnnotationSet* set = session.m_pSeries->m_annotationSets.front().get();
    std::vector<ZEVO::CECGAnnotation*> beats, boundaries;
    for (auto it = set->begin(); it != set->end(); ++it)
        if (*it && (*it)->m_id.m_mode == ZEVO::AnnotationMode::CONTAINER && set->number_of_children(it) > 0)
            beats.push_back(it->get());
        else if (*it && (*it)->m_id.m_mode == ZEVO::AnnotationMode::MARKERS)
            boundaries.push_back(it->get());
    ASSERT_GT(beats.size(), 25000u);
    ASSERT_FALSE(boundaries.empty());

    const auto annotation = [&](ZEVO::CECGAnnotation* selected) { return AnnotationOf(session, set, selected); };
    CAnnotationSetItem setItem;
    static_cast<CTimeSessionItem&>(setItem) = session;
    setItem.m_pAnnotationSet = set;
    const ZEVO::CECGAnnotation* none = nullptr;
    const std::vector<std::tuple<std::string, std::function<void()>, const ZEVO::CECGAnnotation*>> steps = {
        {"the recording", [&] { Send("OnSelectTimeSession", session); }, none},
        {"a beat", [&] { Send("OnSelectAnnotation", annotation(beats[100])); }, beats[100]},
        {"the next beat", [&] { Send("OnSelectAnnotation", annotation(beats[101])); }, beats[101]},
        {"a page further", [&] { Send("OnSelectAnnotation", annotation(beats[140])); }, beats[140]},
        {"a boundary", [&] { Send("OnSelectAnnotation", annotation(boundaries[700])); }, boundaries[700]},
        {"the set", [&] { Send("OnSelectAnnotationSet", setItem); }, none},
        {"a beat near the end", [&] { Send("OnSelectAnnotation", annotation(beats[beats.size() - 3])); }, beats[beats.size() - 3]},
        {"the recording again", [&] { Send("OnSelectTimeSession", session); }, none},
        {"the beat near the end again", [&] { Send("OnSelectAnnotation", annotation(beats[beats.size() - 3])); },
         beats[beats.size() - 3]},
    };
    for (const auto& [what, act, selected] : steps) {
        act();
        QApplication::processEvents();
        ASSERT_EQ(Held(m_view->AnnotationOptions), FullWalk(*set, m_view->AnnOptions, selected)) << what;
    }
    if (auto* bar = m_view->findChild<QScrollBar*>(QStringLiteral("32799")))
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    Save(m_window.get(), "graphics_page_six_hours_read_from_a_file_beat_near_the_end");
}

// The study tree's End, then Up, on a recording read from a file: its representative beats are
// shown between two of its annotations. The recording's annotations come back with the lookup by
// time the view made for them before, not made again, and the page shows the annotation selected
// as it showed it before the beats.
TEST_F(CaldrisPage, AnAnnotationSelectedAgainAfterTheBeatsShowsAsBefore)
{
    ZEVO::Tools::SynthOptions options;
    options.seconds = 30.0; // too short for lead summaries, which come later: both pictures alike
    options.sampleRate = 100;
    const CTimeSessionItem session = Session(Open(WriteRecording(m_folder, "thirty_seconds.xml", options)));
    ASSERT_FALSE(session.m_pSeries->m_annotationSets.empty());
    ZEVO::CMedianECG* median = session.m_pSeries->GetMedian(0);
    ASSERT_NE(median, nullptr);
    ZEVO::CECGAnnotationSet* set = session.m_pSeries->m_annotationSets.front().get();
    std::vector<ZEVO::CECGAnnotation*> beats, tops;
    for (auto it = set->begin(); it != set->end(); ++it)
        if (*it && set->depth(it) == 0) {
            tops.push_back(it->get());
            if (set->number_of_children(it) > 0)
                beats.push_back(it->get());
        }
    ASSERT_GT(beats.size(), 10u);
    const auto annotation = [&](ZEVO::CECGAnnotation* selected) { return AnnotationOf(session, set, selected); };
    CDerivedTimeSessionItem representative;
    static_cast<CTimeSessionItem&>(representative) = session;
    representative.m_pDerivedSeries = median;

    Send("OnSelectTimeSession", session);
    Send("OnSelectAnnotation", annotation(beats[5]));
    Send("OnSelectAnnotation", annotation(tops.back()));
    QApplication::processEvents();
    const QImage before = m_window->grab().toImage();
    Send("OnSelectDerivedTimeSession", representative);
    QApplication::processEvents();
    m_window->grab(); // painted: the beats' own lookup is made
    ASSERT_EQ(m_view->ECG, median);
    const std::size_t made = m_view->AnnotationIndexesMade();
    Send("OnSelectAnnotation", annotation(tops.back()));
    QApplication::processEvents();
    const QImage after = m_window->grab().toImage();
    ASSERT_EQ(m_view->ECG, session.m_pSeries);
    EXPECT_EQ(Held(m_view->AnnotationOptions), FullWalk(*set, m_view->AnnOptions, tops.back()));
    EXPECT_EQ(m_view->AnnotationIndexesMade(), made) << "the recording's lookup was made again";
    EXPECT_TRUE(after == before) << "the page shows the annotation otherwise than before the beats";
    Save(m_window.get(), "graphics_page_annotation_selected_again_after_the_beats");
}
