/*
 * Checks how summary pages are made from html templates. The first tests feed small texts to the
 * substitution, the escaping and the template loader. The later ones take documents or recordings,
 * let a values function turn them into pairs of placeholder and text, and mostly have Filled load
 * a template and put the pairs in. The outcome is judged as the text a reader sees, through
 * Rendered, or byte for byte against stored pages.
 */
#include "pages/Lintaro/HtmlSummary.h"

#include "pages/Fenwary/tests/CTestDocument.h"

#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/TessarkHeader.h"
#include "lib-mostrel/tests/TestApplication.h"

#include <boost/algorithm/string/replace.hpp>

#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using ZEVO::Fenwary::Test::CTestDocument;
using namespace ZEVO::Lintaro;

namespace {

namespace T = ZEVO::TESSARK;
namespace H = HtmlSummary;

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string,
// so a missing stored page shows up as a difference.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What a reader sees of the html.
std::string Rendered(const std::string& html)
{
    ZEVO::Framework::Testing::EnsureApplication();
    QTextBrowser view;
    view.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    return view.toPlainText().toStdString();
}

std::string Filled(const char* file, const H::Values& values)
{
    return H::Fill(H::LoadTemplate(LINTARO_TEMPLATE_DIR, file), values);
}

} // namespace

TEST(HtmlSummary, FillsEachPlaceholderInOnePassExactlyAndWithCase)
{
    // %A% stands before %B% and holds it in its value: replacing pair after pair would turn "%A%"
    // into "[%B%]" and then into "[b]". No case contains %AB%, so "never" must not turn up.
    const H::Values values = {{"%A%", "[%B%]"}, {"%B%", "b"}, {"%AB%", "never"}};
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"%A% and %A%", "[%B%] and [%B%]"}, // a value is never searched again
        {"%B%%A%", "b[%B%]"},
        {"%a% %Ab% 100% %C% %", "%a% %Ab% 100% %C% %"}, // lower case and unknown stay
        {"%%A%%", "%[%B%]%"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(H::Fill(c.text, values), c.expected) << c.text;
}

TEST(HtmlSummary, EscapesTheFiveSpecialCharacters)
{
    // Each character is escaped once: were & replaced after <, the "&lt;" just made would become
    // "&amp;lt;".
    EXPECT_EQ(H::Escape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(H::List(std::vector<std::string>{"<b>", "x"}), "&lt;b&gt;<br/>x<br/>");
    EXPECT_EQ(H::List(std::vector<std::string>{}), "");
}

TEST(HtmlSummary, MakesUpperCaseReferencesAbsoluteAndReadsNothingMissing)
{
    const ZEVO::Core::CTempFolder folder("lintaro-template");
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // LoadTemplate reads it.
    std::ofstream(folder.File("t.htm"), std::ios::binary)
        << "<div style=\"background: url('back.png')\"><IMG SRC=\"logo.png\"><img src=\"small.png\">\r\n";
    // The prefix goes straight in front of the file name, so it has to end in a slash.
    const std::string prefix = folder.Path() + "/";
    EXPECT_EQ(H::LoadTemplate(prefix, "t.htm"),
              "<div style=\"background: url('" + prefix + "back.png')\"><IMG SRC=\"" + prefix
                  + "logo.png\"><img src=\"small.png\">\r\n");
    EXPECT_EQ(H::LoadTemplate(prefix, "missing.htm"), "");
}

// Header values that must show as text: markup, placeholders of the same template, very long
// and non-ASCII texts.
TEST(HtmlSummary, ShowsHostileHeaderValuesAsText)
{
    // The already escaped entry must have its & escaped again, or the reader would see <already
    // escaped>. END closes the long entry, so finding the whole value proves that its tail was not
    // cut off.
    const std::string hostile[] = {
        "<script>alert('x')</script>",
        "<b onmouseover=\"steal()\">Bold</b> & 'quoted'",
        "%SBJ_ID% %SBJ_AGE% %TOT_ECG_NUM%",
        "&lt;already escaped&gt;",
        std::string(20000, 'W') + "END",
        "Zoë Ångström-Łukasiewicz 李小龍 Ωμέγα",
    };
    for (const std::string& value : hostile) {
        CTestDocument document("/hostile.xml", "TR", "S", value, "V", {{"20240101080000", "", ""}});
        T::Subject::SetFullName(document.m_annotatedECG, value);
        StudyIndex index;
        index.AddDocument(&document);
        const std::string html = Filled("subject.htm", H::SubjectValues(index, document));
        // The raw html is searched as well, because the rendered check asks for two occurrences
        // and would not notice the value passing as markup in a third place.
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_EQ(html.find("<b onmouseover"), std::string::npos);
        const std::string text = Rendered(html);
        // Shown twice as written: as the subject key and as the name.
        const std::size_t first = text.find(value);
        ASSERT_NE(first, std::string::npos) << value.substr(0, 60);
        EXPECT_NE(text.find(value, first + value.size()), std::string::npos) << value.substr(0, 60);
    }
}

// The summaries of the shipped templates, from the public HL7 example and test documents,
// against stored pages. LINTARO_UPDATE_GOLDEN=1 writes the pages anew.
TEST(HtmlSummary, FillsTheShippedTemplatesAsTheStoredPages)
{
    ZEVO::Harnel::CHarnelECGManager reader;
    std::unique_ptr<ZEVO::CECGDocument> example(reader.CreateDocument(HL7_EXAMPLE, {}).release());
    example->LoadECGs();
    ASSERT_FALSE(example->empty());
    // Same trial as the example, another site and subject; a visit code with blanks around it.
    CTestDocument other("/other.xml", "",
                        "SITE-2", "SUBJ-<2>", "  VISIT 2 ", {{"20240102080000", "20240102080010.050", "o0"},
                                                              {"", "", "o1"}});
    // Has to come before AddDocument, which files a document by what its header says at that
    // moment.
    T::Study::SetId(other.m_annotatedECG, T::Study::GetId(example->m_annotatedECG, ""));
    CTestDocument trialB("/b.xml", "TRIAL-B", "", "", "", {{"20240103080000", "", ""}});
    StudyIndex index;
    for (ZEVO::CECGDocument* document : {example.get(), static_cast<ZEVO::CECGDocument*>(&other),
                                         static_cast<ZEVO::CECGDocument*>(&trialB)})
        index.AddDocument(document);

    ZEVO::CECG& ecg = *example->front();
    ASSERT_FALSE(ecg.m_annotationSets.empty());
    ZEVO::CECGAnnotationSet& set = *ecg.m_annotationSets.front();
    ASSERT_NE(set.begin(), set.end());
    const ZEVO::CECGAnnotation& annotation = **set.begin();

    std::vector<std::pair<std::string, std::string>> pages = {
        {"trials.htm", Filled("trials.htm", H::RootValues(index))},
        {"trial.htm", Filled("trial.htm", H::TrialValues(index, KeysOf(example->m_annotatedECG).m_trial))},
        {"site.htm", Filled("site.htm", H::SiteValues(index, *example))},
        {"subject.htm", Filled("subject.htm", H::SubjectValues(index, *example))},
        {"visit.htm", Filled("visit.htm", H::VisitValues(index, *example))},
        {"visit_trimmed.htm", Filled("visit.htm", H::VisitValues(index, other))},
        {"timesession.htm", Filled("timesession.htm", H::TimeSessionValues(true, ecg))},
        {"annotationSet.htm", Filled("annotationSet.htm", H::AnnotationSetValues(set))},
        {"annotation.htm", Filled("annotation.htm", H::AnnotationValues(annotation))},
    };
    if (!ecg.m_medians.empty())
        pages.emplace_back("timesession_derived.htm",
                           Filled("timesession.htm", H::TimeSessionValues(false, *ecg.m_medians.front())));

    const bool update = std::getenv("LINTARO_UPDATE_GOLDEN") != nullptr;
    for (auto& [name, html] : pages) {
        // The stored pages do not depend on where the sources lie.
        boost::algorithm::replace_all(html, LINTARO_TEMPLATE_DIR, "HtmlDetails/");
        const std::string path = std::string(GOLDEN_DIR) + "/" + name;
        // The new page is closed before ReadFile opens it below, so an updating run compares it
        // with itself and passes; only the two checks in between still judge the content.
        if (update)
            std::ofstream(path, std::ios::binary) << html;
        EXPECT_FALSE(html.empty()) << name;
        // Any percent sign counts as a leftover, so neither a template nor a value may hold a
        // literal one, such as a width of 100%.
        EXPECT_EQ(html.find('%'), std::string::npos) << name << ": a placeholder was left";
        EXPECT_EQ(html, ReadFile(path)) << name;
    }
}

TEST(HtmlSummary, WritesLeadsScaleAndInterpretationOfARecording)
{
    ZEVO::CECG ecg;
    // The scale shown is one divided by the second argument: 1000 gives 0.001 and 200 gives 0.005.
    // The third is the rate in HZ.
    ecg.AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::I, "I"), 1000, 500, 0)->m_samples.resize(5000);
    ecg.AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, "II"), 200, 250, 0);
    ZEVO::CECGAnnotationSet* set = ecg.AddAnnotationSet();
    set->AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_STATEMENT)->m_text = "Sinus <rhythm>";
    ZEVO::CECGAnnotation* container = set->AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_SUMMARY);
    container->m_text = "Normal ECG";
    // Placed inside the summary, its text is expected right after the summary's own, so nested
    // statements are not skipped.
    set->AddAnnotation(ZEVO::AnnotationType::INTERPRETATION_STATEMENT, container)->m_text = "nested";
    const H::Values values = H::TimeSessionValues(true, ecg);
    // A missing name gives "?", which keeps it apart from a placeholder that is present with an
    // empty value, as %TIME_SESSION% is below.
    auto value = [&](const std::string& name) {
        for (const auto& v : values)
            if (v.first == name)
                return v.second;
        return std::string("?");
    };
    EXPECT_EQ(value("%TOT_NUM_SEQ%"), "2");
    EXPECT_EQ(value("%LIST_OF_SEQ%"), "Lead name: I - Scale: 0.001 - 5000 samples at 500HZ <BR/>"
                                      "Lead name: II - Scale: 0.005 - 0 samples at 250HZ <BR/>");
    EXPECT_EQ(value("%LIST_OF_INT%"), "Sinus &lt;rhythm&gt;<BR/>Normal ECG<BR/>nested<BR/>");
    EXPECT_EQ(value("%TIME_SESSION%"), "");
    // Reads the first pair by position, so this also ties down the order of the returned list.
    EXPECT_EQ(H::TimeSessionValues(false, ecg).front().second, "DERIVED SERIES");
}
