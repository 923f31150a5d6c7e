#include "pages/Frame/tests/ViewPageFixture.h"
#include "pages/Frame/tests/LeadTraces.h"
#include "pages/QuesselPage/PaneLayout.h"

#include "controls/CxSkinButton.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CVisitItem.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace ZEVO::Pages::Testing;
using namespace ZEVO::Framework;
using ZEVO::Graphics::CExternalView;

namespace {

// An HL7 recording whose reading runs code of the test's half-way, as a user's click would while
// a slow file loads.
class CInterruptedDocument : public ZEVO::CECGDocument
{
public:
    CInterruptedDocument(std::unique_ptr<ZEVO::CECGDocument> inner, std::function<void()> whileLoading)
        : ZEVO::CECGDocument("Test", "/0-interrupted.xml", {})
        , m_inner(std::move(inner))
        , m_whileLoading(std::move(whileLoading))
    {
        m_expectedECGs = m_inner->m_expectedECGs;
    }

    void LoadECGs() override
    {
        m_inner->LoadECGs();
        if (m_whileLoading)
            m_whileLoading();
        assign(m_inner->begin(), m_inner->end());
    }

private:
    std::unique_ptr<ZEVO::CECGDocument> m_inner;
    std::function<void()> m_whileLoading;
};

class QuesselPageTest : public CViewPageFixture
{
protected:
    std::vector<std::string> Modules() const override { return {QUESSEL_MODULE}; }

    void Attach() override
    {
        m_page = Page("QuesselPage");
        ASSERT_NE(m_page, nullptr);
        m_panes = ViewsOf(m_page);
        ASSERT_EQ(m_panes.size(), 4u);
        for (QWidget* parent = m_page->parentWidget(); parent; parent = parent->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
                tabs->setCurrentWidget(m_page);
                break;
            }
    }

    // Recordings of one subject, a day apart, named so that the pool keeps them in this order.
    std::vector<ZEVO::CECGDocument*> OpenRecordings(int count)
    {
        std::vector<ZEVO::CECGDocument*> documents;
        for (int n = 0; n < count; ++n) {
            ZEVO::Tools::SynthOptions options;
            options.start = "202612" + std::to_string(10 + n) + "090000";
            options.heartRate = 60.0 + 8.0 * n;
            documents.push_back(Open(WriteRecording(m_folder, "visit" + std::to_string(n) + ".xml", options,
                                                    "VISIT_" + std::to_string(n + 1))));
        }
        return documents;
    }

    void SelectSession(ZEVO::CECGDocument* document)
    {
        CTimeSessionItem item;
        item.m_pDocument = Loaded(document);
        item.m_pSeries = document->front().get();
        Send("OnSelectTimeSession", item);
    }

    std::vector<bool> Visible() const
    {
        std::vector<bool> visible;
        for (CExternalView* pane : m_panes)
            visible.push_back(pane->isVisible() && !pane->geometry().isEmpty());
        return visible;
    }

    static std::string Caption(CExternalView* pane) { return pane->TextField->toPlainText().toStdString(); }

    QWidget* m_page = nullptr;
    std::vector<CExternalView*> m_panes;
};

} // namespace

TEST_F(QuesselPageTest, ShowsTheFirstFourDocumentsWhicheverRecordingIsSelected)
{
    const auto documents = OpenRecordings(5);
    // The fifth recording is selected; the pool's first four are shown, in the pool's order.
    SelectSession(documents[4]);
    ASSERT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));
    const auto places = ZEVO::QuesselPage::ComparisonPaneRects(m_page->rect(), 4);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(m_panes[k]->ECG, documents[k]->front().get()) << k;
        EXPECT_TRUE(m_panes[k]->bRhythm);
        EXPECT_EQ(m_panes[k]->geometry(), places[k]);
        EXPECT_EQ(Caption(m_panes[k]), std::to_string(10 + k) + "-Dec-2026 09:00:00");
    }
    Save(m_page, "comparison_page_four_visits");

    // The level of the selection does not matter either.
    Send("OnSelectVisit", CVisitItem());
    for (CExternalView* pane : m_panes)
        EXPECT_EQ(pane->ECG, nullptr);
    CAnnotationItem annotation;
    annotation.m_pDocument = documents[4];
    annotation.m_pSeries = documents[4]->front().get();
    for (const char* name : {"OnSelectAnnotation", "OnSelectAnnotationSet", "OnSelectDerivedTimeSession"}) {
        Send("OnSelectRoot", CRootItem());
        if (std::string(name) == "OnSelectAnnotation")
            Send(name, annotation);
        else if (std::string(name) == "OnSelectAnnotationSet")
            Send(name, static_cast<CAnnotationSetItem>(annotation));
        else
            Send(name, static_cast<CDerivedTimeSessionItem>(annotation));
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(m_panes[k]->ECG, documents[k]->front().get()) << name;
    }
}

TEST_F(QuesselPageTest, OneDocumentShowsNoPaneAndTwoShareTheHeight)
{
    const auto documents = OpenRecordings(2);
    m_pool->CloseAllDocuments(true);
    ZEVO::CECGDocument* only = Open((m_folder / "visit0.xml").string());
    SelectSession(only);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));

    ZEVO::CECGDocument* second = Open((m_folder / "visit1.xml").string());
    SelectSession(second);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(m_panes[0]->height(), m_panes[1]->height());
    EXPECT_EQ(m_panes[1]->y(), m_panes[0]->y() + m_panes[0]->height() + 2);
    EXPECT_EQ(m_panes[2]->ECG, nullptr) << "a hidden pane keeps nothing";
    Save(m_page, "comparison_page_two_visits");
}

TEST_F(QuesselPageTest, AnOptionChangedInOnePaneReachesEveryPaneAndTheFile)
{
    SelectSession(OpenRecordings(4)[0]);
    CExternalView* third = m_panes[2];
    const int item = third->SecondsCombo->findText("5 seconds");
    ASSERT_GE(item, 0);
    third->SecondsCombo->setCurrentIndex(item);
    emit third->SecondsCombo->activated(item);
    for (CExternalView* pane : m_panes) {
        EXPECT_EQ(pane->DisplayOptionsRhythm.SecondsPerLead, 5.0f);
        EXPECT_EQ(pane->DisplayOptions.SecondsPerLead, 5.0f);
    }
    CExternalView reader;
    ASSERT_EQ(reader.Deserialize((fs::path(ConfigFolder()) / "QuesselPage.txt").string()), 1);
    EXPECT_EQ(reader.DisplayOptionsRhythm.SecondsPerLead, 5.0f);
    Save(m_page, "comparison_page_five_seconds");

    // At the next start every pane takes the file's settings over the page's own.
    Stop();
    Start();
    Attach();
    for (CExternalView* pane : m_panes) {
        EXPECT_EQ(pane->DisplayOptionsRhythm.SecondsPerLead, 5.0f);
        EXPECT_EQ(pane->DisplayOptionsRhythm.LeadPerColumn, 3);
        EXPECT_EQ(pane->GridOptions.GridXThin, 20);
    }
}

TEST_F(QuesselPageTest, ScrollingOnePaneScrollsTheOthers)
{
    SelectSession(OpenRecordings(4)[0]);
    const auto bar = [this](std::size_t k) { return m_panes[k]->findChild<QScrollBar*>(QStringLiteral("32798")); };
    ASSERT_TRUE(bar(1)->isVisible()) << "three of twelve leads at a time";
    bar(1)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int position = bar(1)->value();
    EXPECT_GT(position, 0);
    for (std::size_t k : {0u, 2u, 3u}) {
        EXPECT_EQ(bar(k)->value(), position) << k;
        // The strips themselves moved, not only the bar.
        EXPECT_EQ(m_panes[k]->findChild<QScrollBar*>(QStringLiteral("32788"))->value(), position) << k;
    }
    Save(m_page, "comparison_page_scrolled");
}

TEST_F(QuesselPageTest, APoolClosedLeavesEveryPaneEmpty)
{
    SelectSession(OpenRecordings(3)[1]);
    m_pool->CloseAllDocuments(true);
    for (CExternalView* pane : m_panes) {
        EXPECT_EQ(pane->ECG, nullptr);
        EXPECT_EQ(pane->OtherECG, nullptr);
    }
    Save(m_page, "comparison_page_after_close");
}

TEST_F(QuesselPageTest, RealRecordingsSideBySide)
{
    ZEVO::CECGDocument* example = Open(HL7_EXAMPLE);
    SelectSession(example);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, false, false}));

    ZEVO::CECGDocument* sample = Open(HL7_SAMPLE);
    SelectSession(sample);
    // One pane each, in the upper half, each with its own recording's time.
    ASSERT_EQ(Visible(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ((std::set<ZEVO::CECG*>{m_panes[0]->ECG, m_panes[1]->ECG}),
              (std::set<ZEVO::CECG*>{example->front().get(), sample->front().get()}));
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(m_panes[k]->bRhythm) << k;
        EXPECT_FALSE(Caption(m_panes[k]).empty()) << k;
    }
    EXPECT_NE(Caption(m_panes[0]), Caption(m_panes[1]));
    Save(m_page, "comparison_page_hl7_example_and_sample");
}

namespace {

class BothPages : public QuesselPageTest
{
protected:
    std::vector<std::string> Modules() const override { return {CALDRIS_MODULE, QUESSEL_MODULE}; }
};

} // namespace

TEST_F(BothPages, ASelectionMadeWhileARecordingLoadsShowsTheNewOne)
{
    ZEVO::Tools::SynthOptions plain;
    plain.annotations = false;
    ZEVO::CECGDocument* first = Open(WriteRecording(m_folder, "first.xml", plain));
    ZEVO::CECGDocument* second = Loaded(Open(WriteRecording(m_folder, "second.xml", {})));
    ZEVO::Harnel::CHarnelECGManager reader;
    // The comparison page reads this one (first in the pool) when the first recording is selected;
    // meanwhile the user picks the second recording's annotation set.
    m_pool->AddDocument(new CInterruptedDocument(reader.CreateDocument(HL7_SAMPLE, {}), [&] {
                            CAnnotationSetItem set;
                            set.m_pDocument = second;
                            set.m_pSeries = second->front().get();
                            set.m_pAnnotationSet = second->front()->m_annotationSets.front().get();
                            Send("OnSelectAnnotationSet", set);
                        }),
                        true);
    SelectSession(first);

    CExternalView* view = ViewsOf(Page("Caldris")).front();
    EXPECT_EQ(view->ECG, second->front().get());
    EXPECT_EQ(view->TextField->toPlainText().toStdString(), "Sinus rhythm; Normal ECG; ")
        << "the box describes the recording shown, not the one selected before";
    m_journal.clear();
    view->MedianButton->click();
    const auto beats = boost::any_cast<CDerivedTimeSessionItem>(m_probe.m_lastPayload);
    EXPECT_EQ(beats.m_pDocument, second);
    EXPECT_EQ(beats.m_pSeries, second->front().get());
    EXPECT_EQ(m_panes[0]->ECG, (*m_pool->begin()).second.document->front().get());
}

namespace {

// What a program prints on its standard output; empty when it cannot run.
std::string OutputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return std::string();
    return process.readAllStandardOutput().toStdString();
}

// Prints the pane's screen shot through its print button into a new PDF file at pdf.
void PrintPane(CExternalView* pane, const std::string& pdf)
{
    fs::remove(pdf);
    pane->PrintDialogHook = [pdf](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    QTest::mouseClick(pane->PrintButton, Qt::LeftButton);
}

} // namespace

// Print Screen Shot on the comparison page prints the pane's picture true to scale: the picture on
// the printed page has one resolution across and down, and fills the space between the page's
// 10 mm margins in one direction.
TEST_F(QuesselPageTest, PrintScreenShotPrintsThePaneTrueToScale)
{
    SelectSession(OpenRecordings(2)[0]);
    CExternalView* pane = m_panes[0];
    ASSERT_TRUE(pane->isVisible());
    const std::string pdf = (m_folder / "screen shot.pdf").string();
    pane->PrintDialogHook = [&](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    auto* print = pane->findChild<CxSkinButton*>("57607");
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled());
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(fs::exists(pdf));

    // The page's size in points, and the picture's pixels and resolutions as the PDF places it.
    const std::string info = OutputOf("pdfinfo", {QString::fromStdString(pdf)});
    std::smatch size;
    ASSERT_TRUE(std::regex_search(info, size, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) << info;
    const double pageWidth = std::stod(size[1]) / 72, pageHeight = std::stod(size[2]) / 72; // inches
    std::istringstream images(OutputOf("pdfimages", {"-list", QString::fromStdString(pdf)}));
    std::string line;
    std::vector<std::string> fields;
    while (std::getline(images, line)) {
        std::istringstream words(line);
        fields.assign(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        if (fields.size() >= 14 && fields[2] == "image")
            break;
        fields.clear();
    }
    ASSERT_FALSE(fields.empty()) << "no picture on the page";
    const double width = std::stod(fields[3]), height = std::stod(fields[4]);
    const double xPpi = std::stod(fields[12]), yPpi = std::stod(fields[13]);
    EXPECT_NEAR(xPpi, yPpi, 1.0) << "the picture is stretched";
    const double margin = 10 / 25.4;
    const double boxWidth = pageWidth - 2 * margin, boxHeight = pageHeight - 2 * margin;
    const double placedWidth = width / xPpi, placedHeight = height / yPpi;
    EXPECT_LE(placedWidth, boxWidth * 1.01);
    EXPECT_LE(placedHeight, boxHeight * 1.01);
    EXPECT_TRUE(std::abs(placedWidth - boxWidth) < 0.01 * boxWidth || std::abs(placedHeight - boxHeight) < 0.01 * boxHeight)
        << placedWidth << " x " << placedHeight << " in on a " << boxWidth << " x " << boxHeight << " in box";

    // The caption's rule lies along the picture's bottom edge, from margin to margin: with a
    // picture wider than the page's proportions, no blank band lies between them. The page is
    // drawn without smoothing, so the thin rule comes out as whole black pixels.
    const std::string drawn = (m_folder / "page").string();
    OutputOf("pdftoppm", {"-png", "-r", "100", "-aa", "no", "-aaVector", "no", "-singlefile",
                          QString::fromStdString(pdf), QString::fromStdString(drawn)});
    const QImage page = QImage(QString::fromStdString(drawn + ".png")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    const int left = static_cast<int>(margin * 100) + 2, right = page.width() - static_cast<int>(margin * 100) - 2;
    const auto inkAcross = [&](int y, int level) {
        int count = 0;
        for (int x = left; x < right; ++x)
            count += qGray(page.pixel(x, y)) < level ? 1 : 0;
        return count;
    };
    int rule = -1;
    for (int y = page.height() - 1; y >= 0 && rule < 0; --y)
        if (inkAcross(y, 128) > (right - left) * 95 / 100)
            rule = y;
    ASSERT_GE(rule, 0) << "no rule on the page";
    while (rule > 0 && inkAcross(rule - 1, 128) > (right - left) * 95 / 100)
        --rule; // a rule more than one pixel thick
    int blankAbove = 0;
    while (rule - blankAbove - 1 >= 0 && inkAcross(rule - blankAbove - 1, 250) == 0)
        ++blankAbove;
    EXPECT_LE(blankAbove, 2) << "a blank band of " << blankAbove << " px at 100 dpi between the picture and its rule";
    EXPECT_LT(placedHeight, boxHeight * 0.9) << "the picture fills the page's height: no band could show";

    QDir().mkpath(SCREENSHOT_DIR);
    OutputOf("pdftoppm", {"-png", "-r", "60", "-singlefile", QString::fromStdString(pdf),
                          SCREENSHOT_DIR "/comparison_page_printed_screen_shot"});
    EXPECT_TRUE(fs::exists(SCREENSHOT_DIR "/comparison_page_printed_screen_shot.png"));
    fs::copy_file(pdf, SCREENSHOT_DIR "/comparison_page_printed_screen_shot.pdf", fs::copy_options::overwrite_existing);
}

// Serial recordings of one to twelve leads: every lead is drawn in a row of its own in each pane
// and in the first pane's printed screen shot, in one to four columns, in rhythm and in
// representative beats; no lead's row is lower than the rows of twelve-lead recordings (shown
// first) in the same layout, and its label lies inside it.
TEST_F(QuesselPageTest, EveryLeadIsDrawnInEachPaneAndInItsPrintedScreenShot)
{
    std::map<std::string, int> twelveLeadBands; // by layout
    for (const int count : {12, 1, 2, 3, 8}) {
        m_pool->CloseAllDocuments(true);
        std::vector<ZEVO::CECGDocument*> documents;
        for (const std::string visit : {"a", "b"})
            documents.push_back(
                Open(WriteRecordingOfLeads(m_folder, std::to_string(count) + visit + "_leads.xml", LeadNames(count))));
        SelectSession(documents[0]);
        ASSERT_EQ(Visible(), (std::vector<bool>{true, true, false, false}));
        for (CExternalView* pane : {m_panes[0], m_panes[1]})
            pane->SignalOptions.rgbColor = OwnSignalColour;
        for (const bool rhythm : {true, false}) {
            if (!rhythm)
                for (CExternalView* pane : {m_panes[0], m_panes[1]}) {
                    pane->MedianButton->click();
                    ASSERT_FALSE(pane->bRhythm);
                }
            for (short columns = 1; columns <= 4; ++columns) {
                const std::string layout = std::to_string(count) + " leads, " + (rhythm ? "rhythm" : "beats") + " in " +
                                           std::to_string(columns) + " columns";
                SCOPED_TRACE(layout);
                for (CExternalView* pane : {m_panes[0], m_panes[1]}) {
                    pane->DisplayOptions.Columns = columns;
                    pane->DisplayOptions.LeadPerColumn = 12;
                    pane->UpdateView(1);
                }
                QApplication::processEvents();
                const std::string mode = std::string(rhythm ? "rhythm" : "beats") + " in " + std::to_string(columns) + " columns";
                for (CExternalView* pane : {m_panes[0], m_panes[1]}) {
                    ASSERT_EQ(pane->DisplayedLeads.size(), static_cast<std::size_t>(count));
                    EXPECT_EQ(LeadsInColumns(*pane), DisplayedLabels(*pane));
                    EXPECT_EQ(LeadsWithoutTrace(*pane, pane->grab().toImage()), std::vector<std::string>{});
                    if (count == 12)
                        twelveLeadBands[mode] = LowestBand(*pane);
                    EXPECT_EQ(CrampedLeads(*pane, twelveLeadBands.at(mode)), std::vector<std::string>{});
                }
                const std::string pictured = count == 1 ? "one_lead_" : count == 3 ? "three_leads_" : "";
                if (!pictured.empty() && columns == 2)
                    Save(m_page, "comparison_page_" + pictured + (rhythm ? "rhythm" : "beats"));

                // The printed picture is the pane less its toolbar.
                CExternalView* pane = m_panes[0];
                const std::string pdf = (m_folder / "screen shot.pdf").string();
                PrintPane(pane, pdf);
                ASSERT_TRUE(fs::exists(pdf));
                const std::string picture = (m_folder / "printed").string();
                fs::remove(picture + "-000.png");
                OutputOf("pdfimages", {"-png", "-f", "1", "-l", "1", QString::fromStdString(pdf), QString::fromStdString(picture)});
                const QImage printed(QString::fromStdString(picture + "-000.png"));
                ASSERT_FALSE(printed.isNull()) << "no picture on the printed page";
                const int toolbar = (pane->DisplayOptions.Settings & ZEVO::Graphics::CViewOptions::TOOLBAR) ? 28 : 0;
                EXPECT_EQ(LeadsWithoutPrintedTrace(*pane, pane->grab().toImage(), printed, QPoint(0, -toolbar)),
                          std::vector<std::string>{});
                if (!pictured.empty() && columns == 2) {
                    QDir().mkpath(SCREENSHOT_DIR);
                    printed.save(QString::fromStdString(std::string(SCREENSHOT_DIR) + "/comparison_page_" + pictured +
                                                        "printed_" + (rhythm ? "rhythm" : "beats") + ".png"));
                }
            }
        }
    }
}

// Four panes as the page lays them out (three leads a pane): the one lead of a Holter recording
// and the two of another lie on rows as high as the twelve-lead recordings' beside them, level
// with their leads I and II, with each label in its own row, on screen and in a pane's printed
// screen shot, whose caption names the recording's file in beats mode as in rhythm.
TEST_F(QuesselPageTest, PanesOfOneTwoAndTwelveLeadsShareOneRowGrid)
{
    const std::vector<std::pair<std::string, int>> recordings = {
        {"a_twelve_leads.xml", 12}, {"b_twelve_leads.xml", 12}, {"c_one_lead.xml", 1}, {"d_two_leads.xml", 2}};
    std::vector<ZEVO::CECGDocument*> documents;
    for (const auto& [name, count] : recordings)
        documents.push_back(Open(WriteRecordingOfLeads(m_folder, name, LeadNames(count))));
    SelectSession(documents[0]);
    ASSERT_EQ(Visible(), (std::vector<bool>{true, true, true, true}));
    QApplication::processEvents();
    ASSERT_EQ(m_panes[0]->DisplayOptions.Columns, 1);
    ASSERT_EQ(m_panes[0]->DisplayOptions.LeadPerColumn, 3);
    for (std::size_t k = 0; k < 4; ++k)
        ASSERT_EQ(m_panes[k]->height(), m_panes[0]->height()) << recordings[k].first;
    const int twelveLeadBand = LowestBand(*m_panes[0]);
    ASSERT_GT(twelveLeadBand, 0);
    const std::vector<ShownBand> twelve = ShownBands(*m_panes[0]);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(recordings[k].first);
        m_panes[k]->grab(); // a full paint places the labels
        EXPECT_EQ(CrampedLeads(*m_panes[k], twelveLeadBand), std::vector<std::string>{});
        const std::vector<ShownBand> shown = ShownBands(*m_panes[k]);
        // Level with the twelve-lead recording's rows (a band is as wide as its recording).
        for (std::size_t u = 0; u < shown.size() && u < twelve.size(); ++u) {
            EXPECT_EQ(shown[u].band.top(), twelve[u].band.top()) << shown[u].name;
            EXPECT_EQ(shown[u].band.height(), twelve[u].band.height()) << shown[u].name;
        }
    }
    Save(m_page, "comparison_page_one_two_and_twelve_leads");

    for (std::size_t k : {std::size_t(2), std::size_t(3)}) {
        CExternalView* pane = m_panes[k];
        for (const bool rhythm : {true, false}) {
            if (!rhythm) {
                pane->MedianButton->click();
                ASSERT_FALSE(pane->bRhythm);
            }
            const std::string pdf = (m_folder / "pane.pdf").string();
            PrintPane(pane, pdf);
            ASSERT_TRUE(fs::exists(pdf));
            const std::string text = OutputOf("pdftotext", {QString::fromStdString(pdf), "-"});
            EXPECT_NE(text.find("Input file: " + documents[k]->m_path), std::string::npos)
                << (rhythm ? "rhythm: " : "beats: ") << text;
            if (k == 3 && !rhythm)
                fs::copy_file(pdf, SCREENSHOT_DIR "/comparison_pane_two_leads_beats_printed.pdf",
                              fs::copy_options::overwrite_existing);
        }
    }
}
