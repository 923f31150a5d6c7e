/*
 * Checks the report from its default page layouts down to the printed PDF. The first tests build
 * CReportBlock, CReportPage, CCategory and CReportOptions objects and compare their numbers and
 * texts without printing. One test then paints a page onto an image and probes pixels, and the
 * rest print through PrintPDFReport or PrintReport and read the PDF back as text. Tests that use a
 * built-in PDF printer first create a CTestRegistry, because the printers take their target file
 * from registry settings that would otherwise be the user's own. The failure tests compare both
 * the exception text and what is left on disk.
 */
#include "graphics/report/CReportOptions.h"
#include "graphics/report/ReportPrinting.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/CKeyReader.h"
#include "core/CKeyWriter.h"
#include "core/tests/SavedFileAccess.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/report/CReportPrinter.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/tests/ReportTestSupport.h"
#include "hl7model/CAnnotatedECG.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include <stdlib.h>

using namespace ZEVO::Graphics;
using namespace ZEVO::LeadSpecification;

namespace {

std::string Screenshots()
{
    // Does nothing when the folder is already there, so callers can ask for the path as often as
    // they like. The path comes back without a slash added, which is why they append "/name"
    // themselves.
    std::filesystem::create_directories(SCREENSHOT_DIR);
    return SCREENSHOT_DIR;
}

// The registry of a test: a configuration folder of its own while it lives.
class CTestRegistry
{
public:
    // The folder member is constructed before this body runs, so its path exists by now. Create
    // the object before the first key reader or writer of a test, or that one works on the
    // settings outside the folder.
    CTestRegistry() { setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1); }
    // Runs before the folder member is destroyed. The variable is removed, not set back to an
    // earlier value, so two registries must not live at once: the first to go would take the
    // setting from the other.
    ~CTestRegistry() { unsetenv("XDG_CONFIG_HOME"); }
    const CTempFolder& Folder() const { return m_folder; }

private:
    CTempFolder m_folder;
};

std::string Value(const std::string& key, const std::string& name)
{
    // QueryValue needs somewhere to put the value's type; the tests compare only the text, so it
    // is dropped.
    unsigned long type = 0;
    try {
        return ZEVO::Core::CKeyReader(ZEVO::Core::HKEY_CURRENT_USER, key).QueryValue(name, type);
    } catch (const std::exception&) {
        // A value that cannot be read becomes an ordinary string, so a test can expect "(missing)"
        // with the same EXPECT_EQ it uses for real values. An empty value stays different from an
        // absent one.
        return "(missing)";
    }
}

std::string BlockLeads(const CReportBlock& block)
{
    // Each lead is written as its enum number followed by a space, also the last one. Expected
    // strings therefore need the trailing space, as in std::to_string(V2) + " ".
    std::string names;
    for (LEAD_SPECIFICATION lead : block.Leads())
        names += std::to_string(lead) + " ";
    return names;
}

} // namespace

TEST(CReportBlock, BlockIsNeverNarrowerThanItsWindow)
{
    // The block's window runs from 2.5 s to 5 s and is 2.5 s long. Dimensions of 0 and 1 are
    // raised to that length, 2.5 sits exactly on the limit, and 4 is kept because it is already
    // wider.
    const struct
    {
        float dimension;
        float expected;
    } cases[] = {{0, 2.5f}, {1.0f, 2.5f}, {2.5f, 2.5f}, {4.0f, 4.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CReportBlock(2.5f, 5.0f, {II}, c.dimension).SecBlockDimension(), c.expected) << c.dimension;
}

TEST(CReportPage, DefaultLayoutOfEveryKind)
{
    // The bands share out 100 together with the category band of 22: kind 2 has 22 + 58 + 20, kind
    // 6 has 22 + 39 + 39. Change one band of a kind and another has to give way.
    const struct
    {
        std::int32_t kind;
        int firstBand;
        int secondBand;
        std::size_t firstRows;
        std::size_t firstColumns;
        std::size_t secondRows;
        bool fromRecording;
        const char* title;
    } cases[] = {
        {0, 78, 0, 0, 0, 0, true, "ECG Report"},
        {1, 78, 0, 3, 4, 1, true, "ECG Report"},
        {2, 58, 20, 3, 4, 1, true, "ECG Report"},
        {3, 78, 0, 6, 2, 1, true, "ECG Report"},
        {4, 58, 20, 6, 2, 1, true, "ECG Report"},
        {5, 78, 0, 12, 1, 12, true, "ECG Report"},
        {6, 39, 39, 2, 6, 1, false, "Representative Beat Report"},
        {7, 78, 0, 0, 0, 0, true, "ECG Report"},
        {8, 78, 0, 3, 1, 3, true, "ECG Report"},
        {9, 78, 0, 6, 1, 6, true, "ECG Report"},
        {10, 78, 0, 0, 0, 0, true, "ECG Report"},
    };
    for (const auto& c : cases) {
        const CReportPage page(c.kind);
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        EXPECT_EQ(page.m_FirstCategoryBand, 22);
        EXPECT_EQ(page.m_SecondCategoryBand, 0);
        EXPECT_EQ(page.m_FirstMatrixBand, c.firstBand);
        EXPECT_EQ(page.m_SecondMatrixBand, c.secondBand);
        EXPECT_EQ(page.m_FirstMatrix.size(), c.firstRows);
        // Kinds 0, 7 and 10 have no rows in the first matrix, so there is no row 0 to ask for its
        // columns.
        if (c.firstRows) {
            EXPECT_EQ(page.m_FirstMatrix[0].size(), c.firstColumns);
        }
        // The second matrix can have rows although its band is 0: kind 1 expects one row and kind
        // 5 twelve. The band, not the row count, tells whether it takes up space on the page.
        EXPECT_EQ(page.m_SecondMatrix.size(), c.secondRows);
        EXPECT_EQ(page.m_BlocksFromRecording, c.fromRecording);
        EXPECT_EQ(page.m_Title, c.title);
        EXPECT_TRUE(page.m_FirstMatrix.m_TimeLabels);
        EXPECT_FALSE(page.m_SecondMatrix.m_TimeLabels);
        // An ASSERT, since the lines below index both boxes and must not run on a shorter list.
        ASSERT_EQ(page.m_FirstCategories.size(), 2u);
        EXPECT_EQ(page.m_FirstCategories[0].Title(), "Study&&Visit Data");
        EXPECT_EQ(page.m_FirstCategories[1].Title(), "Subject Data");
        EXPECT_EQ(page.m_FirstCategories[1].PercentDimension(), 25);
        EXPECT_EQ(page.m_FirstCategories[1].Options().FontHeight, 4);
    }

    // Row 1, column 2 of the 3x4 page holds V2. Two columns of 2.5 s lie before it, so its window
    // runs from 2 x 2.5 = 5 s to 7.5 s.
    const CReportPage threeByFour(1);
    EXPECT_EQ(BlockLeads(threeByFour.m_FirstMatrix[1][2]), std::to_string(V2) + " ");
    EXPECT_FLOAT_EQ(threeByFour.m_FirstMatrix[1][2].SecStart(), 5.0f);
    EXPECT_FLOAT_EQ(threeByFour.m_FirstMatrix[1][2].SecEnd(), 7.5f);
    EXPECT_EQ(BlockLeads(threeByFour.m_SecondMatrix[0][0]), std::to_string(II) + " "); // printed only in a band
    EXPECT_EQ(threeByFour.m_FirstMatrix.m_Grid.ResolutionLabel, "25 mm/s 10 mm/mV");
    EXPECT_EQ(threeByFour.m_FirstMatrix.m_Signal.PenWidth, 4);

    // The beat page has the leads in 2 x 6 separate blocks above and all twelve together in a
    // single block below. The lower matrix has its own speed and gain, and its grid label has to
    // agree with them.
    const CReportPage beats(6);
    EXPECT_FLOAT_EQ(beats.m_FirstMatrix[0][0].SecBlockDimension(), 1.65f);
    ASSERT_EQ(beats.m_SecondMatrix[0].size(), 1u);
    EXPECT_EQ(beats.m_SecondMatrix[0][0].Leads().size(), 12u);
    EXPECT_FLOAT_EQ(beats.m_SecondMatrix[0][0].SecBlockDimension(), 5.0f);
    EXPECT_EQ(beats.m_SecondMatrix.m_PaperSpeed, 50);
    EXPECT_EQ(beats.m_SecondMatrix.m_Gain, 20);
    EXPECT_EQ(beats.m_SecondMatrix.m_Grid.ResolutionLabel, "50 mm/s 20 mm/mV");

    // The sixth row of the 6x1 page starts at 50 s, which fits rows of 10 s: 5 x 10 s come before
    // it.
    const CReportPage sixty(9);
    EXPECT_FLOAT_EQ(sixty.m_FirstMatrix[5][0].SecStart(), 50.0f);

    // Defaults run again replace the standard boxes instead of adding two more.
    CReportPage again(1);
    again.Defaults(1);
    EXPECT_EQ(again.m_FirstCategories.size(), 2u);

    // New options hold no page at all; pages come only from AddDefaultPage or the caller. The
    // header and footer texts are still placeholders here, to be filled in when the report is
    // printed.
    CReportOptions options;
    EXPECT_TRUE(options.empty());
    EXPECT_EQ(options.m_HeaderRightText, "%REPORT-TYPE%");
    EXPECT_EQ(options.m_FooterText, "%DATE-TIME%");
    options.AddDefaultPage(6);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].m_Title, "Representative Beat Report");
    // Paper sizes are in thousandths of a millimetre, width first, so this is A4 in landscape.
    EXPECT_EQ(CReportOptions::A4, QSize(297000, 210000));
}

TEST(CCategory, LinesFromTheRecordingsHeader)
{
    CCategory subject(SUBJECT_CATEGORY, 25);
    // No header at all gives no lines, while an empty header gives the full list with dashes for
    // what it lacks. Code that indexes the lines must tell these two cases apart.
    EXPECT_TRUE(subject.Items(nullptr, nullptr).empty());
    CAnnotatedECG empty;
    const std::vector<std::string> lines = subject.Items(&empty, nullptr);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Subject ID: ---");
    // Finds the label only at position 0; what follows it is left open by this test.
    EXPECT_EQ(lines[1].rfind("Subject Name: ", 0), 0u);
    EXPECT_EQ(lines[2], "Date of Birth:---");
    EXPECT_EQ(lines[3], "Age: ---");
    EXPECT_EQ(lines[4], "Gender: ---");

    CCategory study(STUDY_VISIT_CATEGORY, 25);
    EXPECT_EQ(study.Items(&empty, nullptr),
              (std::vector<std::string>{"Protocol ID: ---", "Site ID: ---", "Investigator ID: ---", "Visit ID: ---",
                                        "Date & Time: ---"}));

    CReportRectOptions style;
    style.FontHeight = 6;
    // A box with its own title and lines returns those lines unchanged, whatever the recording's
    // header says, and carries the style it was given.
    CCategory free("Notes", 40, {"Reviewed", "Second reading"}, style);
    EXPECT_EQ(free.Items(&empty, nullptr), (std::vector<std::string>{"Reviewed", "Second reading"}));
    EXPECT_EQ(free.Options().FontHeight, 6);
}

TEST(PrintPageOfReport, PageGeometryOnA300DpiImage)
{
    EnsureApplication();
    CSyntheticEcg synthetic;
    std::unique_ptr<ZEVO::CECG> ecg = synthetic.MakeEcg();
    CReportOptions options;
    options.AddDefaultPage(LAYOUT_3X4_LONG_LEAD);
    options.m_HeaderLeftText = "Core Lab";
    // 297 mm x 210 mm at 300 dots per inch come to 3508 x 2480 pixels.
    QImage page(3508, 2480, QImage::Format_RGB32);
    // A new QImage has undefined contents, and the blank-margin checks below need a white page to
    // start from.
    page.fill(Qt::white);
    {
        // The braces end the painter before the image is saved and its pixels are read.
        QPainter painter(&page);
        PrintPageOfReport(&painter, page.size(), CReportOptions::A4, *ecg, nullptr, options, 1, 0);
        // Outside the report: nothing.
        PrintPageOfReport(&painter, page.size(), CReportOptions::A4, *ecg, nullptr, options, 2, 0);
    }
    page.save(QString::fromStdString(Screenshots() + "/report_layout_3x4_300dpi.png"));
    // Pixels per millimetre: 3508 / 297 = 11.81. The positions below follow from it, with 10 mm as
    // 118 pixels and 5 mm as 59.
    const double p = 3508 * 1000.0 / 297000;
    EXPECT_NEAR(p, 11.81, 0.01);
    // Looks at every second pixel in both directions, so a mark of at least 2 x 2 pixels is
    // certain to be hit. Grey values from 250 up count as white.
    auto blank = [&](QRect area) {
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                if (qGray(page.pixel(x, y)) < 250)
                    return false;
        return true;
    };
    // Default margins: 118 pixels left and right, 59 at top and bottom (less half a trace pen).
    EXPECT_TRUE(blank(QRect(0, 0, 3508, 56)));
    // The checked strip is 115 pixels wide, three short of the 118 pixel margin, which leaves room
    // for half a pen at the edge.
    EXPECT_TRUE(blank(QRect(0, 0, 115, 2480)));
    EXPECT_TRUE(blank(QRect(3508 - 115, 0, 115, 2480)));
    EXPECT_TRUE(blank(QRect(0, 2480 - 56, 3508, 56)));
    EXPECT_FALSE(blank(QRect(118, 59, 40, 118))); // the header's text starts at the margin
    // The header line at 5 + 10 mm, the footer line at 5 + 5 mm from the bottom.
    EXPECT_LT(qGray(page.pixel(1700, 59 + 118)), 60);
    // Row 2480 - 59 - 59 = 2362, counted up from the lower edge; the header line above was row 59
    // + 118 = 177.
    EXPECT_LT(qGray(page.pixel(1700, 2480 - 59 - 59)), 60);
}

TEST(PrintPDFReport, EveryKindAsPdfWithTheAutosaveSettingsRestored)
{
    EnsureApplication();
    CTestRegistry registry;
    // Stands for a user's own PDFCreator settings. AutosaveFilename is left out on purpose of the
    // later check: after the print it has to be absent again, not empty.
    ZEVO::Core::CKeyWriter program(ZEVO::Core::HKEY_CURRENT_USER, "Software\\PDFCreator\\Program");
    program.SetValue("UseAutosave", ZEVO::Core::REG_SZ, "0");
    program.SetValue("AutosaveDirectory", ZEVO::Core::REG_SZ, "/home/someone/pdf");
    ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, "Software\\PDFCreator\\Printing")
        .SetValue("Counter", ZEVO::Core::REG_SZ, "41");

    CSyntheticEcg synthetic;
    std::unique_ptr<ZEVO::CECG> ecg = synthetic.MakeEcg();
    CReportOptions options;
    // Kinds 1 to 9 give one page each, hence "Page 1 of 9" and "Page 9 of 9" in the text.
    for (std::int32_t kind = 1; kind <= 9; ++kind)
        options.AddDefaultPage(kind);
    options.m_HeaderLeftText = "Core Lab";
    options.m_FooterText2 = "Quorvane Suite";
    PrintPDFReport(Screenshots(), "report_layout_kinds.pdf", *ecg, nullptr, options, 0, CReportPrinter::PDFCreator);

    const std::string pdf = Screenshots() + "/report_layout_kinds.pdf";
    ASSERT_TRUE(CReportPrinter::IsPdfFile(pdf));
    // Makes PNGs to look at; no expectation depends on them.
    PdfPages(pdf, Screenshots() + "/report_layout_kinds");
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Page 1 of 9"), std::string::npos);
    EXPECT_NE(text.find("Page 9 of 9"), std::string::npos);
    EXPECT_NE(text.find("Printed on "), std::string::npos);
    EXPECT_NE(text.find("Quorvane Suite"), std::string::npos);
    EXPECT_NE(text.find("Representative Beat Report"), std::string::npos);
    EXPECT_NE(text.find("Core Lab"), std::string::npos);
    EXPECT_NE(text.find("2.5s"), std::string::npos);
    EXPECT_NE(text.find("7.5s"), std::string::npos);
    EXPECT_NE(text.find("aVR"), std::string::npos);
    EXPECT_NE(text.find("50 mm/s 20 mm/mV"), std::string::npos);
    EXPECT_NE(text.find("1.2s - 0s"), std::string::npos); // representative beats side by side
    // The search runs over the text of all nine pages, so any new wording that contains "10s"
    // would fail here too.
    EXPECT_EQ(text.find("10s"), std::string::npos);       // no label for the end

    EXPECT_EQ(Value("Software\\PDFCreator\\Program", "UseAutosave"), "0");
    EXPECT_EQ(Value("Software\\PDFCreator\\Program", "AutosaveDirectory"), "/home/someone/pdf");
    EXPECT_EQ(Value("Software\\PDFCreator\\Program", "AutosaveFilename"), "(missing)");
    // The counter goes from 41 to 42: nine pages are one print job, and the counter is not among
    // the settings put back.
    EXPECT_EQ(Value("Software\\PDFCreator\\Printing", "Counter"), "42");
}

TEST(PrintPDFReport, WithoutAFileNameANewNameBesideTheRecording)
{
    EnsureApplication();
    CTestRegistry registry;
    const CTempFolder& folder = registry.Folder();
    // Occupies the first name the print would choose. From holter_0815.xml comes
    // holter_0815_report.pdf, and as that is taken, the print has to go to
    // holter_0815_report_2.pdf.
    folder.File("holter_0815_report.pdf", "an earlier report");
    CSyntheticEcg synthetic(3);
    // The recording only carries this path; the test writes no XML file there.
    std::unique_ptr<ZEVO::CECG> ecg = synthetic.MakeEcg(folder.Path() + "/holter_0815.xml");
    CReportOptions options;
    options.AddDefaultPage(LAYOUT_12X1);
    PrintPDFReport("", "", *ecg, nullptr, options, 0, CReportPrinter::PDFCreator);
    EXPECT_TRUE(CReportPrinter::IsPdfFile(folder.Path() + "/holter_0815_report_2.pdf"));
    std::ifstream earlier(folder.Path() + "/holter_0815_report.pdf");
    // The earlier report must still hold its own text, which shows it was neither replaced nor
    // appended to.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier report");
}

TEST(PrintReport, UnknownPrinterIsRefusedAndTheSettingsComeBack)
{
    EnsureApplication();
    CTestRegistry registry;
    ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, "Software\\PDFCreator\\Program")
        .SetValue("UseAutosave", ZEVO::Core::REG_SZ, "0");
    CSyntheticEcg synthetic(3);
    std::unique_ptr<ZEVO::CECG> ecg = synthetic.MakeEcg();
    CReportOptions options;
    options.AddDefaultPage(LAYOUT_3X4);
    try {
        PrintReport(*ecg, nullptr, options, 0, "No printer of this name");
        // Reached only when the print raises nothing, which would otherwise pass unnoticed.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to open printer");
    }
    try {
        PrintPDFReport(registry.Folder().Path(), "x.pdf", *ecg, nullptr, options, 0, "No printer of this name");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to open printer");
    }
    // The refused PrintPDFReport has to put the user's value back on its error path as well, not
    // only after a finished print.
    EXPECT_EQ(Value("Software\\PDFCreator\\Program", "UseAutosave"), "0");
    EXPECT_FALSE(std::filesystem::exists(registry.Folder().Path() + "/x.pdf"));
}

// A report printed as a PDF on a built-in printer replaces the earlier PDF only with a whole new
// one. A print cut short by a full disk, through PrintReport or PrintPDFReport, is refused with the
// printer's text; PrintPDFReport on a printer that cannot be had, or whose print went into another
// file, is refused with its own text. Each leaves the earlier PDF as it was, with nothing beside it.
TEST(PrintReport, AFailedPdfPrintKeepsTheOldOne)
{
    EnsureApplication();
    CTestRegistry registry;
    CSyntheticEcg synthetic(3);
    std::unique_ptr<ZEVO::CECG> ecg = synthetic.MakeEcg();
    CReportOptions options;
    options.AddDefaultPage(LAYOUT_3X4);
    // PrintPDFReport takes folder and file name separately, while the shared save checks hand over
    // one path, so it is split here.
    const auto printInto = [&](const std::string& path, const std::string& printer) {
        const std::filesystem::path named(path);
        PrintPDFReport(named.parent_path().string(), named.filename().string(), *ecg, nullptr, options, 0, printer);
    };
    const std::vector<std::pair<const char*, ZEVO::Testing::ObservedSaveFunction>> roads = {
        {"PrintReport",
         [&](const std::string& path, const std::function<void()>& bound) {
             // PrintReport takes no file name, so this road names the target through the printer's
             // autosave settings. They are written before bound() is called, so that the limit
             // meets the print and not the settings.
             ZEVO::Core::CKeyWriter program(ZEVO::Core::HKEY_CURRENT_USER, "Software\\PDFCreator\\Program");
             program.SetValue("UseAutosave", ZEVO::Core::REG_SZ, "1");
             program.SetValue("AutosaveDirectory", ZEVO::Core::REG_SZ,
                              std::filesystem::path(path).parent_path().string());
             program.SetValue("AutosaveFilename", ZEVO::Core::REG_SZ, std::filesystem::path(path).filename().string());
             bound();
             PrintReport(*ecg, nullptr, options, 0, CReportPrinter::PDFCreator);
         }},
        // Its autosave settings, written before and after the print, are far smaller than the bound.
        {"PrintPDFReport",
         [&](const std::string& path, const std::function<void()>& bound) {
             bound();
             printInto(path, CReportPrinter::PDFCreator);
         }},
    };
    for (const auto& [road, print] : roads) {
        SCOPED_TRACE(road);
        // A report's PDF is far larger than the bound.
        ZEVO::Testing::ExpectASaveCutShortKeepsTheOldFile(
            print, [](const std::string&) { return std::string("Unable to open and use the printer"); }, 16384,
            "report.pdf");
    }

    // Lies outside the folders of the cases below, so a PDF printed here does not disturb their
    // lists of names.
    const std::string elsewhere = registry.Folder().Path() + "/elsewhere.pdf";
    // Win2PDF takes its target from this key and not from the path given to PrintPDFReport. The
    // print itself succeeds, but the file PrintPDFReport waits for is never renewed.
    ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF")
        .SetValue("PDFFileName", ZEVO::Core::REG_SZ, elsewhere);
    const struct
    {
        const char* printer;
        const char* error;
    } cases[] = {
        {"No printer of this name", "Unable to open printer"},
        {CReportPrinter::Win2PDF, "TIMEOUT: impossible to finish the printing job"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("PrintPDFReport on ") + c.printer);
        // A new folder for each case, since the check of its names expects report.pdf and nothing
        // else.
        const CTempFolder folder;
        const std::string path = folder.File("report.pdf", "%PDF-1.4 the earlier report");
        const ZEVO::Testing::FileSeen before = ZEVO::Testing::FileAt(path);
        // Stays like this if nothing is thrown, so a print that wrongly succeeds fails the
        // comparison with a readable word.
        std::string error = "printed";
        try {
            printInto(path, c.printer);
        } catch (const std::runtime_error& failure) {
            error = failure.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ZEVO::Testing::FileAt(path), before);
        EXPECT_EQ(ZEVO::Testing::NamesIn(folder.Path()), std::vector<std::string>{"report.pdf"});
    }
    EXPECT_TRUE(CReportPrinter::IsPdfFile(elsewhere)) << "the Win2PDF printer printed into its own file";
}

TEST(PrintPDFReport, Hl7ExampleWithItsHeader)
{
    EnsureApplication();
    CTestRegistry registry;
    std::unique_ptr<ZEVO::CECGDocument> document = OpenHl7Example();
    ASSERT_TRUE(document && !document->empty());
    CReportOptions options;
    options.AddDefaultPage(LAYOUT_3X4_LONG_LEAD);
    options.AddDefaultPage(LAYOUT_12X1);
    // With the document's header passed along, the boxes show its values, such as the subject's
    // identifier, where the tests above passed null.
    PrintPDFReport(Screenshots(), "report_layout_hl7_example.pdf", *document->front(), &document->m_annotatedECG,
                   options, 0, CReportPrinter::PDFCreator);
    const std::string pdf = Screenshots() + "/report_layout_hl7_example.pdf";
    PdfPages(pdf, Screenshots() + "/report_layout_hl7_example");
    const std::string text = PdfText(pdf);
    // On failure the start of the PDF's text is shown, enough to see what was printed instead.
    EXPECT_NE(text.find("Subject ID: SBJ-123"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("Site ID: "), std::string::npos);
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos);
}
