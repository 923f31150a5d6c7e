#include "graphics/view/CExternalView.h"
#include "graphics/tests/GuiTestSupport.h"
#include "controls/CxSkinButton.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;
using ZEVO::CLeadID;

namespace {

// The public HL7 example opened through the kernel's HL7 reader and the document pool.
ZEVO::CECG* Hl7Example()
{
    auto* kernel = ZEVO::PluginSystem::CKernel::Instance();
    kernel->LoadPlugins(std::string(RUN_PLUGIN_DIR) + "/Harnel.so", ".so", false);
    ZEVO::CECGDocument* document = ZEVO::PluginSystem::CDocumentPool::Instance()->GetLoadedDocument(
        std::string(SHARED_TEST_DATA_DIR) + "/hl7-example-aecg.xml", false);
    return document && !document->empty() ? document->front().get() : nullptr;
}

} // namespace

// Its twelve leads in one to four columns, superimposed, as a rhythm strip of lead II and as
// representative beats, with its annotations.
TEST(ExternalViewHl7Example, ShowsTheRecordingInEveryLayout)
{
    App();
    ZEVO::CECG* ecg = Hl7Example();
    ASSERT_NE(ecg, nullptr);
    ASSERT_EQ(ecg->size(), 12u);
    CExternalView view(QStringLiteral("Suite"), QStringLiteral("1.0"));
    view.resize(1200, 800);
    view.show();
    view.Display(ecg, true);
    ASSERT_EQ(view.DisplayedLeads.size(), 12u);
    EXPECT_EQ(Labels(view.DisplayedLeads).front(), "I");
    EXPECT_EQ(Labels(view.DisplayedLeads).back(), "V6"); // the file's order V1..V6, III.. gives way to the view's
    EXPECT_EQ(view.OtherECG, ecg->GetMedian(0));
    EXPECT_FALSE(view.AnnotationOptions.empty());

    struct Case {
        short columns;
        float seconds;
        std::vector<std::string> lastColumn;
        const char* picture;
    };
    const Case cases[] = {
        {1, 10.0f, {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"}, "hl7_example_1_column.png"},
        {2, 5.0f, {"V1", "V2", "V3", "V4", "V5", "V6"}, "hl7_example_2_columns.png"},
        {3, 3.3f, {"V3", "V4", "V5", "V6"}, "hl7_example_3_columns.png"},
        {4, 2.5f, {"V4", "V5", "V6"}, "hl7_example_4_columns.png"},
    };
    for (const Case& c : cases) {
        view.DisplayOptions.Columns = c.columns;
        view.DisplayOptions.SecondsPerLead = c.seconds;
        view.UpdateView(1);
        EXPECT_EQ(Labels(view.Panel(c.columns)->Leads), c.lastColumn) << c.columns;
        for (int kind = COLUMN_1; kind <= COLUMN_4; ++kind)
            EXPECT_EQ(view.Panel(kind)->isVisible(), kind <= c.columns) << c.columns;
        SaveImage(view.grab().toImage(), c.picture);
    }

    QTest::mouseClick(view.findChild<CxSkinButton*>("323"), Qt::LeftButton); // 12x1
    QTest::mouseClick(view.findChild<CxSkinButton*>("320"), Qt::LeftButton); // superimposed
    EXPECT_TRUE(view.DisplayOptions.Superimposed);
    SaveImage(view.grab().toImage(), "hl7_example_superimposed.png");
    QTest::mouseClick(view.findChild<CxSkinButton*>("320"), Qt::LeftButton);

    // A rhythm strip: lead II alone over the whole recording.
    std::vector<CLeadID>& order = view.DisplayOptions.LeadOrder;
    std::swap(order[0], order[1]);
    view.DisplayOptions.LeadPerColumn = 1;
    view.UpdateView(1);
    EXPECT_EQ(Labels(view.Panel(COLUMN_1)->Leads).front(), "II");
    SaveImage(view.grab().toImage(), "hl7_example_rhythm_strip_lead_II.png");

    // The representative beats: superimposed, 1.2 s, the median's own leads.
    QTest::mouseClick(view.findChild<CxSkinButton*>("329"), Qt::LeftButton);
    EXPECT_FALSE(view.bRhythm);
    EXPECT_EQ(view.ECG, ecg->GetMedian(0));
    EXPECT_EQ(view.DisplayedLeads.size(), 12u);
    EXPECT_TRUE(view.DisplayOptions.Superimposed);
    SaveImage(view.grab().toImage(), "hl7_example_representative_beats.png");
    // The file gives the beats no RR interval, so they show none.
    EXPECT_EQ(ecg->GetMedian(0)->m_rrInterval, 0.0f);
    EXPECT_TRUE(view.Panel(COLUMN_1)->RRArea().isEmpty());
    view.DisplayOptions.Superimposed = false;
    view.DisplayOptions.Columns = 4;
    view.DisplayOptions.SecondsPerLead = 1.2f;
    view.UpdateView(1);
    SaveImage(view.grab().toImage(), "hl7_example_representative_beats_4_columns.png");
    EXPECT_TRUE(view.Panel(COLUMN_1)->RRArea().isEmpty());
    view.Clear();
}
