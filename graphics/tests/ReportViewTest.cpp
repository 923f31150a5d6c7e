#include "graphics/report/CPrintReportView.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/CKeyReader.h"
#include "core/CKeyWriter.h"
#include "core/tests/SavedFileAccess.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/report/CPrintSetupDialog.h"
#include "graphics/report/CReportPrinter.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/tests/ReportTestSupport.h"
#include "hl7model/TessarkHeader.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include <stdlib.h>

using namespace ZEVO::Graphics;

namespace {

// Answers the view's questions as a test tells it and notes its messages.
class CTestReportView : public CPrintReportView
{
public:
    QStringList messages;
    QStringList printerAnswers; // taken one per question; none left: Cancel
    QString pdfAnswer;
    int printerQuestions = 0;

protected:
    void ShowMessage(const QString& text) override { messages << text; }
    QString PrinterSetup(QWidget*) override
    {
        ++printerQuestions;
        return printerAnswers.isEmpty() ? QString() : printerAnswers.takeFirst();
    }
    QString AskPdfFileName() override { return pdfAnswer; }
};

// Lets a test look at what a print has written after each page is drawn.
class CObservedReportView : public CPrintReportView
{
public:
    std::function<void()> duringPage;

protected:
    void OnPrint(QPainter* dc, CPrintInfo* info) override
    {
        CPrintReportView::OnPrint(dc, info);
        if (duringPage)
            duringPage();
    }
};

std::string ScreenshotPath(const std::string& name)
{
    std::filesystem::create_directories(SCREENSHOT_DIR);
    return std::string(SCREENSHOT_DIR) + "/" + name;
}

// Prints every page of the view into a landscape A4 PDF at 300 dpi and makes PNGs of its pages.
std::string PrintPdf(CPrintReportView& view, const std::string& name)
{
    const std::string pdf = ScreenshotPath(name + ".pdf");
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        view.PrintToDevice(&writer);
    }
    PdfPages(pdf, ScreenshotPath(name));
    return pdf;
}

// Page 1 of the view on a landscape A4 image at 300 dpi, saved as <name>.png.
QImage PrintPage300Dpi(CPrintReportView& view, const std::string& name)
{
    QImage page(3508, 2480, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        CPrintInfo info;
        view.PrintOnDC(&painter, &info);
    }
    page.save(QString::fromStdString(ScreenshotPath(name + ".png")));
    return page;
}

void FillSynthetic(CPrintReportView& view, const CSyntheticEcg& ecg)
{
    view.SetSampleRate(CSyntheticEcg::Rate);
    view.SetUnits_Mv(CSyntheticEcg::Resolution);
    const short* leads[15];
    const short* beats[15];
    for (int i = 0; i < 15; ++i) {
        leads[i] = ecg.leadPointers[i];
        beats[i] = ecg.beatPointers[i];
    }
    view.SetECG(leads, ecg.leadCounts);
    view.SetRepBeat(beats, ecg.beatCounts);
    view.SetStudyData("PROTO-17", "SITE-04");
    view.SetSubjectData("SUBJ-0042", "J. D.", "12-Mar-1961", "63", "Male");
    view.SetVisitData("3", "14-Dec-2026 09:41:07", "Pre-dose");
    view.SetTitle("Core Lab Review");
    view.SetApplicationName("Quorvane Suite");
}

int CountMatches(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The report of the public HL7 example as another program would fill it: the recording's twelve
// leads, its header's study and subject, a 3x4 page with the long lead and a 6x2 page. Answers the
// subject's identifier.
std::string FillHl7Example(CPrintReportView& view, ZEVO::CECGDocument& document)
{
    const ZEVO::CECG& ecg = *document.front();
    const short* samples[15] = {};
    int counts[15] = {};
    using ZEVO::LeadSpecification::LEAD_SPECIFICATION;
    const LEAD_SPECIFICATION codes[12] = {ZEVO::LeadSpecification::I,   ZEVO::LeadSpecification::II,
                                          ZEVO::LeadSpecification::III, ZEVO::LeadSpecification::AVR,
                                          ZEVO::LeadSpecification::AVL, ZEVO::LeadSpecification::AVF,
                                          ZEVO::LeadSpecification::V1,  ZEVO::LeadSpecification::V2,
                                          ZEVO::LeadSpecification::V3,  ZEVO::LeadSpecification::V4,
                                          ZEVO::LeadSpecification::V5,  ZEVO::LeadSpecification::V6};
    int rate = 0;
    int resolution = 0;
    for (int i = 0; i < 12; ++i)
        if (const auto* channel = ecg.FindChannel(codes[i])) {
            samples[i] = channel->m_samples.data();
            counts[i] = static_cast<int>(channel->m_samples.size());
            rate = static_cast<int>(channel->m_sampleRate);
            resolution = channel->m_resolution;
        }
    view.SetSampleRate(rate);
    view.SetUnits_Mv(resolution);
    view.SetECG(samples, counts);
    auto& header = document.m_annotatedECG;
    const std::string subject = ZEVO::TESSARK::Subject::GetId(header, "");
    const std::string protocol = ZEVO::TESSARK::Study::GetProtocolId(header, "");
    view.SetSubjectData(subject.c_str(), ZEVO::TESSARK::Subject::GetInitials(header).c_str(), "", "",
                        ZEVO::TESSARK::Subject::GetGender(header, "").c_str());
    view.SetStudyData(protocol.c_str(), ZEVO::TESSARK::Site::GetId(header, "").c_str());
    // The file's PR, QRS and QT are measured values without onset and offset, so they come as
    // values: there is nothing the automatic measurement could measure.
    std::map<ZEVO::AnnotationType::ANNOTATION_TYPE, std::string> measured;
    if (!ecg.m_annotationSets.empty())
        for (const auto& annotation :
             ecg.m_annotationSets.front()->GetAnnotationsByMode(ZEVO::AnnotationMode::NUMERIC))
            if (!measured.count(annotation->m_id.m_code))
                measured[annotation->m_id.m_code] = std::to_string(std::lround(annotation->GetValue()));
    view.SetMeasurementsData("", measured[ZEVO::AnnotationType::PR].c_str(), measured[ZEVO::AnnotationType::QRS].c_str(),
                             measured[ZEVO::AnnotationType::QT].c_str(), "", "");
    view.SetTitle("HL7 example");
    view.SetReportType(2, 1);
    view.SetStartSecond(0, 2.5f, 5, 7.5f, 1);
    view.SetReportType(3, 2);
    view.SetStartSecond(0, 5, 0, 0, 2);
    return subject;
}

// In the print dialog: print to a PDF file of that name.
void PrintToFile(QWidget* dialog, const std::string& pdf)
{
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    for (int i = 0; i < printers->count(); ++i)
        if (printers->itemText(i).contains(QLatin1String("PDF")))
            printers->setCurrentIndex(i);
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    ASSERT_NE(file, nullptr);
    file->setText(QString::fromStdString(pdf));
}

// The application's printer as a new run has it: the system's default, A4.
void ResetApplicationPrinter()
{
    CReportPrinter::SelectPrinter(QString());
    CReportPrinter::SetPageSize(QPageSize(QPageSize::A4));
    CReportPrinter::SetOrientation(2);
}

} // namespace

TEST(CPrintReportView, PageGeometryInMillimetres)
{
    EnsureApplication();
    CPrintReportView view;
    const QSize a4(3507, 2480);
    const QSizeF a4mm(297, 210);
    ASSERT_EQ(view.CalcDimensions(nullptr, &a4, &a4mm), 1);
    EXPECT_NEAR(view.GetDotsPerMm(), 11.808, 0.001);
    // 5 mm = 59, 10 mm = 118 device units.
    EXPECT_EQ(view.GetFrameRect(), QRect(QPoint(118, 59), QPoint(3507 - 118 - 1, 2480 - 59 - 1)));
    EXPECT_EQ(view.GetHeaderRect(), QRect(QPoint(118, 59), QPoint(3507 - 118 - 1, 177 - 1)));
    EXPECT_EQ(view.GetBodyRect(), QRect(QPoint(118, 236), QPoint(3507 - 118 - 1, 2480 - 177 - 1)));
    EXPECT_EQ(view.GetFooterRect(), QRect(QPoint(118, 2480 - 118), QPoint(3507 - 118 - 1, 2480 - 59 - 1)));

    const struct
    {
        QSize pixels;
        QSizeF millimetres;
        int answer;
    } cases[] = {
        {{2480, 3507}, {210, 297}, 0},  // portrait A4
        {{3300, 2550}, {279.4, 215.9}, 1}, // landscape Letter
        {{2952, 2000}, {249.9, 180}, 0},
        {{3000, 2100}, {254, 179.9}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view.CalcDimensions(nullptr, &c.pixels, &c.millimetres), c.answer) << c.millimetres.width();
    // A refused size leaves the rectangles of the last good one.
    EXPECT_EQ(view.GetPageRect().width(), 3301);
}

TEST(CPrintReportView, ValuesLinesAndColumnStarts)
{
    EnsureApplication();
    EXPECT_EQ(CPrintReportView::FormatString("72", "bpm"), "72 bpm");
    EXPECT_EQ(CPrintReportView::FormatString("72", ""), "72");
    EXPECT_EQ(CPrintReportView::FormatString("", "ms"), " --- ");
    EXPECT_EQ(CPrintReportView::FormatString(" --- ", "ms"), " --- ");

    // Text after the last carriage return is printed too.
    EXPECT_EQ(CPrintReportView::TextLines("Sinus rhythm\r\nNormal ECG"), (QStringList{"Sinus rhythm", "Normal ECG"}));
    EXPECT_EQ(CPrintReportView::TextLines("One line"), QStringList{"One line"});
    EXPECT_EQ(CPrintReportView::TextLines("A\r\rB\r"), (QStringList{"A", "", "B"}));
    EXPECT_TRUE(CPrintReportView::TextLines("").isEmpty());

    EXPECT_EQ(CPrintReportView::MapLead("avf"), 5);
    EXPECT_EQ(CPrintReportView::MapLead("V7"), -1);
    EXPECT_STREQ(CPrintReportView::MapLeadIndex(9), "V4");

    CPrintReportView view;
    view.SetStartSecond(2.5f, 5, 7.5f, 0, 1);
    EXPECT_EQ(view.GetColumnStart(0, 1), 0); // no sample rate yet
    view.SetSampleRate(500);
    view.SetStartSecond(2.5f, 5, 7.5f, 0, 1);
    EXPECT_EQ(view.GetColumnStart(0, 1), 1250);
    EXPECT_EQ(view.GetColumnStart(1, 1), 2500);
    EXPECT_EQ(view.GetColumnStart(2, 1), 3750);
    EXPECT_EQ(view.GetColumnStart(3, 1), 0);
}

TEST(CPrintReportView, MeasurementsFromAnnotations)
{
    EnsureApplication();
    CPrintReportView view;
    view.SetSampleRate(500);
    view.SetECGAnnotation(100, 300, "II", 1, "QT1");
    view.SetECGAnnotation(500, 710, "II", 1, "QT2");
    view.SetECGAnnotation(900, 1120, "V5", 1, "QT3");
    view.SetECGAnnotation(900, 1500, "V5", 1, "qt"); // not a QT: the name is case-sensitive
    view.SetECGAnnotation(60, 100, "II", 1, "QRS");
    view.SetGlobalRR(1000);
    view.CalcMeasurements(1);
    EXPECT_EQ(view.GetDataText(10), "60");
    EXPECT_EQ(view.GetDataText(11), " --- ");
    EXPECT_EQ(view.GetDataText(12), "80");
    EXPECT_EQ(view.GetDataText(13), "420");
    EXPECT_EQ(view.GetDataText(16), "420 / 420");

    view.SetGlobalRR(0);
    view.CalcMeasurements(1);
    EXPECT_EQ(view.GetDataText(10), " --- ");
    EXPECT_EQ(view.GetDataText(16), " --- ");

    // Superimposed beats: the last annotation of a name decides, not the mean.
    view.SetRepBeatAnnotation(100, 140, "II", 1, 1, "QRS1");
    view.SetRepBeatAnnotation(100, 150, "II", 1, 1, "QRS2");
    view.SetGlobalRR(800);
    view.CalcMeasurements(0);
    EXPECT_EQ(view.GetDataText(12), "100");
    EXPECT_EQ(view.GetDataText(10), "75");

    // Without a sample rate no duration is computed.
    CPrintReportView noRate;
    noRate.SetECGAnnotation(100, 300, "II", 1, "QT");
    EXPECT_EQ(noRate.GetMean({}, "QT"), -1);
    noRate.CalcMeasurements(1);
    EXPECT_EQ(noRate.GetDataText(13), " --- ");
}

TEST(CPrintReportView, ImagePageLeavesItsMarginsBlankAndDrawsCalibratedStrips)
{
    EnsureApplication();
    CSyntheticEcg ecg;
    // Lead I loses one second, 2 s to 3 s: the trace has a gap there and no line across it.
    std::fill(ecg.leads[0].begin() + 1000, ecg.leads[0].begin() + 1500, short(-32768));
    CPrintReportView view;
    FillSynthetic(view, ecg);
    view.SetReportType(7, 1); // 12x1: every lead 10 s at 25 mm/s
    const QImage page = PrintPage300Dpi(view, "report_12x1_300dpi");
    EXPECT_EQ(view.GetLastError(), "OK");
    const double d = view.GetDotsPerMm();
    EXPECT_NEAR(d, 3508 / 297.0, 0.01);
    // Nothing is printed in the margins.
    auto blank = [&](QRect area) {
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                if (qGray(page.pixel(x, y)) < 250)
                    return false;
        return true;
    };
    EXPECT_TRUE(blank(QRect(0, 0, 3508, int(5 * d) - 2)));
    EXPECT_TRUE(blank(QRect(0, 0, int(10 * d) - 2, 2480)));
    EXPECT_TRUE(blank(QRect(3508 - int(10 * d) + 2, 0, int(10 * d) - 2, 2480)));
    EXPECT_TRUE(blank(QRect(0, 2480 - int(5 * d) + 2, 3508, int(5 * d) - 2)));
    // The header's heavy line lies along the header band's bottom.
    const int headerBottom = view.GetHeaderRect().bottom() + 1;
    EXPECT_LT(qGray(page.pixel(1500, headerBottom)), 60);

    // Lead I of the first strip: its R wave peaks 1.0 mV (10 mm) above the baseline at 0.2 s,
    // 5 mm of paper after the strip's left edge.
    const QRect body = view.GetBodyRect();
    const int boxesBottom = headerBottom + int(40 * d);
    const int stripTop = boxesBottom + int(5 * d);
    const int baseline = stripTop + int(10 * d);
    const int peakX = body.left() + int(0.2 * 25 * d);
    int topmost = 2480;
    for (int y = baseline - int(14 * d); y < baseline; ++y)
        for (int x = peakX - 3; x <= peakX + 3; ++x)
            if (qGray(page.pixel(x, y)) < 80)
                topmost = std::min(topmost, y);
    EXPECT_NEAR((baseline - topmost) / d, 10.0, 0.5);

    // Between lead II's beats (its R waves reach into lead I's row at 2.6 s).
    bool gapIsEmpty = true;
    for (auto [from, to] : {std::pair{2.02, 2.5}, std::pair{2.7, 2.98}})
        for (int x = body.left() + int(from * 25 * d); x < body.left() + int(to * 25 * d); ++x)
            for (int y = baseline - int(5 * d); y < baseline + int(5 * d); ++y)
                gapIsEmpty = gapIsEmpty && qGray(page.pixel(x, y)) >= 80;
    EXPECT_TRUE(gapIsEmpty);
    bool traceAfterGap = false;
    for (int y = baseline - int(5 * d); y < baseline + int(5 * d); ++y)
        traceAfterGap = traceAfterGap || qGray(page.pixel(body.left() + int(3.1 * 25 * d), y)) < 80;
    EXPECT_TRUE(traceAfterGap);
}

TEST(CPrintReportView, EveryReportTypeRendersToPdf)
{
    EnsureApplication();
    CSyntheticEcg ecg;
    CPrintReportView view;
    FillSynthetic(view, ecg);
    view.SetSampleRate(CSyntheticEcg::Rate);
    view.SetCardiacData("75", "152", "88", "392/411", "60/45/38");
    view.SetMeasurementsData("75", "152", "88", "392", "438 / 423", "");
    view.SetInterpretation("Sinus rhythm\r\nNormal axis\r\nNo ST changes");
    view.SetQTcAnalysis("QTcB 438 ms\r\nQTcF 423 ms");
    view.SetText("Annotations\n\nPR1\t152 ms\nQRS1\t88 ms\nQT1\t392 ms\n");
    view.SetECGAnnotation(1000, 1160, "II", 1, "QRS1");
    view.SetECGAnnotation(950, 1225, "V2", 0, "QT1");
    view.SetRepBeatAnnotation(225, 281, "I", 1, 1, "QRS");
    view.SetRepBeatAnnotation(150, 500, "II", 0, 1, "QT");
    view.SetStartSecond(0, 2.5f, 5, 7.5f, 1);
    const unsigned types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17};
    int page = 0;
    for (unsigned type : types) {
        ++page;
        if (page > CPrintReportView::MaxPages)
            break;
        view.SetReportType(type, page);
        view.SetStartSecond(0, 2.5f, 5, 7.5f, page);
    }
    const std::string pdf = PrintPdf(view, "report_types_1_to_9");
    const std::string text = PdfText(pdf);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("Page 1 of 9"), std::string::npos);
    EXPECT_NE(text.find("Page 9 of 9"), std::string::npos);
    EXPECT_EQ(CountMatches(text, "Printed on "), 9);
    EXPECT_NE(text.find("Representative Beat Report"), std::string::npos);
    EXPECT_NE(text.find("Text Report"), std::string::npos);
    EXPECT_NE(text.find("SUBJ-0042"), std::string::npos);
    EXPECT_NE(text.find("PROTO-17"), std::string::npos);
    EXPECT_NE(text.find("75 bpm"), std::string::npos);
    EXPECT_NE(text.find("438 / 423 ms"), std::string::npos);
    EXPECT_NE(text.find("CARDIOLOGIST INTERPRETATION"), std::string::npos);
    EXPECT_NE(text.find("No ST changes"), std::string::npos); // after the last carriage return
    EXPECT_NE(text.find("QT Correction Analysis"), std::string::npos);
    EXPECT_NE(text.find("25.0 mm/s 10.0 mm/mV"), std::string::npos);
    EXPECT_NE(text.find("50.0 mm/s 20.0 mm/mV"), std::string::npos);
    EXPECT_NE(text.find("Core Lab Review"), std::string::npos);
    EXPECT_EQ(view.GetLastError(), "OK");

    // The remaining page types of the view.
    CPrintReportView rest;
    FillSynthetic(rest, ecg);
    rest.SetInterpretation("Sinus rhythm\r\nLeft axis deviation");
    rest.SetLongLead("V5", 2);
    page = 0;
    for (unsigned type : {11u, 10u, 14u, 15u, 16u, 17u}) {
        ++page;
        rest.SetReportType(type, page);
        rest.SetLongLead("II", page);
    }
    const std::string restText = PdfText(PrintPdf(rest, "report_types_10_to_17"));
    EXPECT_NE(restText.find("50.0 mm/s 10.0 mm/mV"), std::string::npos);
    EXPECT_NE(restText.find("AUTOMATIC INTERPRETATION"), std::string::npos);
    EXPECT_NE(restText.find("Page 6 of 6"), std::string::npos);
    EXPECT_TRUE(rest.IsFineGrid());
}

TEST(CPrintReportView, ReportWithoutDataShowsDashesAndAnError)
{
    EnsureApplication();
    CPrintReportView view;
    const std::string text = PdfText(PrintPdf(view, "report_without_data"));
    EXPECT_EQ(view.GetLastError(), "ECG is undefined!");
    EXPECT_NE(text.find("Age: ---"), std::string::npos);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
    // The first page has no title; the footer gives later pages one.
    EXPECT_EQ(text.find("Drovant"), std::string::npos);
}

// The footer's print time is that of the first page the view printed: later prints keep it,
// even in another second, until the view is reset. The application name follows the time.
TEST(CPrintReportView, FooterKeepsItsPrintTimeUntilTheViewIsReset)
{
    EnsureApplication();
    const auto waitForTheNextSecond = [] {
        const QString now = QTime::currentTime().toString("HH:mm:ss");
        while (QTime::currentTime().toString("HH:mm:ss") == now)
            QThread::msleep(20);
    };
    const std::regex footer("Printed on [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}Quorvane Suite");
    CPrintReportView view;
    view.SetApplicationName("Quorvane Suite");
    PrintPdf(view, "report_print_time");
    const QString first = view.GetFooterLeft();
    EXPECT_TRUE(std::regex_match(first.toStdString(), footer)) << first.toStdString();
    waitForTheNextSecond();
    const std::string again = PdfText(PrintPdf(view, "report_print_time"));
    EXPECT_EQ(view.GetFooterLeft(), first);
    EXPECT_NE(again.find(first.toStdString()), std::string::npos) << again;

    view.ResetAll();
    view.SetApplicationName("Quorvane Suite");
    PrintPdf(view, "report_print_time");
    EXPECT_TRUE(std::regex_match(view.GetFooterLeft().toStdString(), footer)) << view.GetFooterLeft().toStdString();
    EXPECT_NE(view.GetFooterLeft(), first);

    // A footer text of the caller's own stays for every print.
    view.SetFooterLeft("Reviewed by the core lab");
    PrintPdf(view, "report_print_time");
    EXPECT_EQ(view.GetFooterLeft(), "Reviewed by the core lab");
}

TEST(CPrintReportView, Hl7ExampleRecordingPrints)
{
    EnsureApplication();
    std::unique_ptr<ZEVO::CECGDocument> document = OpenHl7Example();
    ASSERT_TRUE(document && !document->empty());
    CPrintReportView view;
    const std::string subject = FillHl7Example(view, *document);
    const std::string text = PdfText(PrintPdf(view, "report_hl7_example"));
    EXPECT_EQ(view.GetLastError(), "OK");
    EXPECT_FALSE(subject.empty());
    EXPECT_NE(text.find(subject), std::string::npos) << subject;
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos);
    for (const char* value : {"PR: 148 ms", "QRS: 120 ms", "QT: 420 ms"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
}

TEST(CPrintReportView, PdfCommandAsksForThePrinterOnceAndCancelStops)
{
    EnsureApplication();
    CTempFolder folder;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    CReportPrinter::SelectPrinter("Office printer");
    CSyntheticEcg ecg;

    {
        CTestReportView cancelled;
        cancelled.SetDefaultPDFPrinter(1);
        EXPECT_FALSE(cancelled.OnCommand(CPrintReportView::ID_PRINT_PDF));
        EXPECT_EQ(cancelled.printerQuestions, 1);
        EXPECT_EQ(cancelled.messages.size(), 1);
        EXPECT_EQ(CReportPrinter::GetPrinterName(), "Office printer");
    }

    CTestReportView view;
    FillSynthetic(view, ecg);
    view.SetDefaultPDFPrinter(1);
    view.SetReportType(2, 1);
    view.printerAnswers = QStringList{"No such printer", "Win2PDF"};
    const std::string pdf = folder.Path() + "/chosen.pdf";
    view.pdfAnswer = QString::fromStdString(pdf);
    ASSERT_TRUE(view.OnCommand(CPrintReportView::ID_PRINT_PDF)) << view.GetLastError().toStdString();
    EXPECT_EQ(view.messages,
              (QStringList{"Unable to find '' printer.\nPlease choose 'Win2PDF' printer from the list that will be prompt!",
                           "Unable to find 'No such printer' printer.\nPlease choose 'Win2PDF' printer from the list "
                           "that will be prompt!"}));
    EXPECT_TRUE(CReportPrinter::IsPdfFile(pdf));
    EXPECT_EQ(view.GetOutPutPDFFileName().toStdString(), pdf);
    EXPECT_EQ(CReportPrinter::GetPrinterName(), "Office printer"); // put back after the print
    ZEVO::Core::CKeyReader key(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF");
    unsigned long type = 0;
    EXPECT_EQ(key.QueryValue("PDFFileName", type), pdf);
    EXPECT_EQ(key.QueryValue("PDFTitle", type), "Core Lab Review");
    EXPECT_EQ(key.QueryValue("PDFAuthor", type), "Quorvane Suite");
    EXPECT_EQ(key.QueryValue("disabled options", type), std::string("\x41\0\0\0", 4));
    EXPECT_EQ(type, ZEVO::Core::REG_DWORD);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Printed on "), std::string::npos);
    EXPECT_NE(text.find("SUBJ-0042"), std::string::npos);
    // A view not printed before has no report name yet: no subject.
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Title"], "Core Lab Review");
    EXPECT_EQ(info["Author"], "Quorvane Suite");
    EXPECT_EQ(info.count("Subject"), 0u);

    // The second PDF print finds the printer chosen at the first.
    view.messages.clear();
    std::filesystem::remove(pdf);
    ASSERT_TRUE(view.OnCommand(CPrintReportView::ID_PRINT_PDF));
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_TRUE(CReportPrinter::IsPdfFile(pdf));
    EXPECT_EQ(PdfInfo(pdf)["Subject"], "ECG Report"); // the page printed last before
    unsetenv("XDG_CONFIG_HOME");
}

TEST(CPrintReportView, UnknownPrinterIsAnError)
{
    EnsureApplication();
    CPrintReportView view;
    CReportPrinter::SelectPrinter("No printer of this name");
    EXPECT_FALSE(view.OnCommand(CPrintReportView::ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(view.GetLastError(), "Unable to open printer");
    EXPECT_EQ(view.IsPrinting(), 0);
}

// The preview shows as many pages as the print makes, and its Print button is the print command,
// with the print dialog.
TEST(CPrintReportView, PreviewShowsThePrintedPagesAndPrintsThroughThePrintCommand)
{
    EnsureApplication();
    ResetApplicationPrinter();
    CTempFolder folder;
    std::unique_ptr<ZEVO::CECGDocument> document = OpenHl7Example();
    ASSERT_TRUE(document && !document->empty());
    CPrintReportView view;
    FillHl7Example(view, *document);
    const std::string printed = PrintPdf(view, "report_hl7_example_printed");
    const int printedPages = std::stoi(PdfInfo(printed)["Pages"]);
    EXPECT_EQ(printedPages, 2);

    int previewPages = -1;
    WhenModal("PrintPreview", [&](QWidget* dialog) {
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        previewPages = preview->pageCount();
        dialog->resize(1200, 900);
        preview->setViewMode(QPrintPreviewWidget::AllPagesView);
        preview->fitInView();
        QApplication::processEvents();
        SaveScreenshot(dialog, "report_print_preview");
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_TRUE(view.OnCommand(CPrintReportView::ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(previewPages, printedPages);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/from_preview.pdf")); // a preview prints nothing

    const std::string pdf = folder.Path() + "/from_preview.pdf";
    bool printDialog = false;
    WhenModal("PrintPreview", [&](QWidget* dialog) {
        const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction* action : dialog->findChildren<QAction*>())
            if (action->text() == print)
                action->trigger();
    });
    WhenModal("PrintDialog", [&](QWidget* dialog) {
        printDialog = true;
        PrintToFile(dialog, pdf);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(view.OnCommand(CPrintReportView::ID_FILE_PRINT_PREVIEW)) << view.GetLastError().toStdString();
    EXPECT_TRUE(printDialog);
    EXPECT_EQ(PdfInfo(pdf)["Pages"], std::to_string(printedPages));
}

// Page range 2 to 2, two copies and the paper of the application's printer: the PDF holds page 2
// twice, on that paper, and the paper stays the application's.
TEST(CPrintReportView, PrintDialogChoicesAreKept)
{
    EnsureApplication();
    ResetApplicationPrinter();
    CReportPrinter::SetPageSize(QPageSize(QPageSize::Letter));
    CTempFolder folder;
    CSyntheticEcg ecg;
    CPrintReportView view;
    FillSynthetic(view, ecg);
    view.SetText("Sinus rhythm\nNormal ECG");
    view.SetReportType(1, 1);
    view.SetReportType(5, 2);
    view.SetReportType(9, 3);
    const std::string pdf = folder.Path() + "/page_two_twice.pdf";
    WhenModal("PrintDialog", [&](QWidget* dialog) {
        PrintToFile(dialog, pdf);
        auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
        auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
        auto* to = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
        auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
        ASSERT_TRUE(range && from && to && copies);
        EXPECT_EQ(to->maximum(), 3);
        range->setChecked(true);
        from->setValue(2);
        to->setValue(2);
        copies->setValue(2);
        SaveScreenshot(dialog, "report_print_dialog");
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(view.OnCommand(CPrintReportView::ID_FILE_PRINT)) << view.GetLastError().toStdString();
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Pages"], "2");
    EXPECT_NE(info["Page size"].find("letter"), std::string::npos) << info["Page size"];
    const std::string text = PdfText(pdf);
    EXPECT_EQ(CountMatches(text, "Page 2 of 3"), 2);
    EXPECT_EQ(CountMatches(text, "Representative Beat Report"), 2);
    EXPECT_EQ(CountMatches(text, "Page 1 of 3") + CountMatches(text, "Page 3 of 3"), 0);
    EXPECT_TRUE(CReportPrinter::GetPageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));

    // Cancel prints nothing.
    std::filesystem::remove(pdf);
    WhenModal("PrintDialog", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(view.OnCommand(CPrintReportView::ID_FILE_PRINT));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ResetApplicationPrinter();
}

// The suite's header bitmaps by identifier: the logo beside the report name at the header's
// height, the banner stretched over the whole header band; an unknown identifier prints no picture.
TEST(CPrintReportView, HeaderBitmapsFromTheProgramsResources)
{
    EnsureApplication();
    ASSERT_FALSE(QImage(QStringLiteral(":/bitmaps/%1.bmp").arg(CPrintReportView::HeaderLogo)).isNull());
    CSyntheticEcg ecg;
    struct Case {
        const char* name;
        unsigned int resource;
        int stretched;
    };
    const Case cases[] = {{"report_header_bitmap", CPrintReportView::HeaderLogo, 0},
                          {"report_header_banner", CPrintReportView::HeaderBanner, 1},
                          {"report_header_unknown_bitmap", 4711, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrintReportView view;
        FillSynthetic(view, ecg);
        view.SetBitampHeader(c.resource, c.stretched);
        view.SetReportType(2, 1);
        const QImage page = PrintPage300Dpi(view, c.name);
        EXPECT_EQ(view.GetLastError(), "OK");
        const QRect band = view.GetHeaderRect();
        // Pixels of the pictures' dark blue lettering, left and right of four header heights.
        const int logoRight = band.left() + 4 * (band.height());
        int left = 0, right = 0;
        for (int y = band.top(); y <= band.bottom(); y += 2)
            for (int x = band.left(); x <= band.right(); x += 2) {
                const QColor colour = page.pixelColor(x, y);
                if (colour.blue() > 90 && colour.red() < 60 && colour.green() < 90)
                    ++(x < logoRight ? left : right);
            }
        if (c.resource == CPrintReportView::HeaderLogo) {
            EXPECT_GT(left, 100);
            EXPECT_EQ(right, 0);
        } else if (c.resource == CPrintReportView::HeaderBanner) {
            EXPECT_GT(left, 100);
            // The banner's pale background reaches the band's right end.
            const QColor end = page.pixelColor(band.right() - 3, band.top() + 3);
            EXPECT_NE(end.rgb(), QColor(Qt::white).rgb());
        } else {
            EXPECT_EQ(left + right, 0);
        }
    }
    CPrintReportView view;
    FillSynthetic(view, ecg);
    view.SetBitampHeader(CPrintReportView::HeaderLogo, 0);
    view.SetReportType(2, 1);
    const std::string text = PdfText(PrintPdf(view, "report_header_bitmap"));
    EXPECT_NE(text.find("ECG Report"), std::string::npos);
    EXPECT_EQ(text.find("Core Lab Review"), std::string::npos); // the bitmap takes the title's place
}

// The built-in Win2PDF printer writes the title, subject and author of its settings into the PDF's
// document information and its XMP metadata, with the creation date.
TEST(CReportPrinter, Win2PdfWritesTitleSubjectAndAuthor)
{
    EnsureApplication();
    CTempFolder folder;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    const std::string pdf = folder.Path() + "/information.pdf";
    {
        ZEVO::Core::CKeyWriter key(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF");
        key.SetValue("PDFFileName", ZEVO::Core::REG_SZ, pdf);
        key.SetValue("PDFTitle", ZEVO::Core::REG_SZ, "Core Lab Review & QT <study>");
        key.SetValue("PDFSubject", ZEVO::Core::REG_SZ, "Representative Beat Report");
        key.SetValue("PDFAuthor", ZEVO::Core::REG_SZ, "Quorvane Suite");
    }
    CReportPrinter::SelectPrinter(CReportPrinter::Win2PDF);
    CSyntheticEcg ecg;
    CPrintReportView view;
    FillSynthetic(view, ecg);
    ASSERT_TRUE(view.OnCommand(CPrintReportView::ID_FILE_PRINT_DIRECT)) << view.GetLastError().toStdString();
    std::map<std::string, std::string> info = PdfInfo(pdf, true);
    EXPECT_EQ(info["Title"], "Core Lab Review & QT <study>");
    EXPECT_EQ(info["Subject"], "Representative Beat Report");
    EXPECT_EQ(info["Author"], "Quorvane Suite");
    EXPECT_EQ(info["Creator"], "Quorvane Suite");
    EXPECT_FALSE(info["CreationDate"].empty());
    EXPECT_EQ(info["Pages"], "1");
    const std::string& xmp = info["Metadata"];
    EXPECT_NE(xmp.find("Core Lab Review &amp; QT &lt;study&gt;"), std::string::npos) << xmp;
    EXPECT_NE(xmp.find("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Representative Beat Report"),
              std::string::npos);
    EXPECT_NE(xmp.find("<dc:creator><rdf:Seq><rdf:li>Quorvane Suite"), std::string::npos);
    EXPECT_NE(xmp.find("<xmp:CreateDate>"), std::string::npos);
    EXPECT_NE(PdfText(pdf).find("SUBJ-0042"), std::string::npos); // the report itself is untouched
    ResetApplicationPrinter();
    unsetenv("XDG_CONFIG_HOME");
}

// A report printed to PDF over a patient's earlier report keeps who may read the file (a 0600
// report stays 0600, never 0644, a named user's ACL entry stays) and whose it is (a colleague's
// report stays theirs); a new PDF gets what its folder gives new files (its default ACL, or the
// creation mask). While it prints, the PDF is its printing user's alone, also in a folder that
// gives new files to others, and an earlier report stays as it was; a print cut short by a full
// disk fails with the printer's text and leaves the earlier report as it was and nothing beside
// it. A PDF the printing user may not write is refused and stays as it was.
TEST(CReportPrinter, APrintedPdfKeepsWhoMayReadTheFile)
{
    EnsureApplication();
    CTempFolder settings;
    setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
    CReportPrinter::SelectPrinter(CReportPrinter::Win2PDF);
    CSyntheticEcg ecg;
    CObservedReportView view;
    FillSynthetic(view, ecg);
    // beforePrint: once the printer's settings are written; duringPage: after each page is drawn.
    const auto observedPrint = [&view](const std::string& path, const std::function<void()>& beforePrint,
                                       const std::function<void()>& duringPage) {
        ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF")
            .SetValue("PDFFileName", ZEVO::Core::REG_SZ, path);
        if (beforePrint)
            beforePrint();
        view.duringPage = duringPage;
        const bool printed = view.OnCommand(CPrintReportView::ID_FILE_PRINT_DIRECT);
        view.duringPage = nullptr;
        if (!printed)
            throw std::runtime_error(view.GetLastError().toStdString());
        if (!CReportPrinter::IsPdfFile(path))
            throw std::runtime_error("no PDF was printed");
    };
    const auto print = [&observedPrint](const std::string& path) { observedPrint(path, {}, {}); };
    ZEVO::Testing::ExpectSavesKeepTheFileAccess(print, false, "report.pdf");
    ZEVO::Testing::ExpectAFileIsItsWritersAloneUntilWhole(
        [&observedPrint](const std::string& path, const std::function<void()>& midway) {
            observedPrint(path, {}, midway);
        },
        "report.pdf");
    // A report's PDF is far larger than the bound.
    ZEVO::Testing::ExpectASaveCutShortKeepsTheOldFile(
        [&observedPrint](const std::string& path, const std::function<void()>& bound) {
            observedPrint(path, bound, {});
        },
        [](const std::string& path) { return "The PDF file " + path + " was not written"; }, 16384, "report.pdf");
    // The printing user of the refused saves keeps the printer's settings where they may write them.
    CTempFolder userSettings;
    ASSERT_TRUE(ZEVO::Testing::SetAccess(userSettings.Path(), 0777));
    const auto printAsTheSaver = [&](const std::string& path) {
        setenv("XDG_CONFIG_HOME", userSettings.Path().c_str(), 1);
        print(path);
    };
    const auto refusal = [](const std::string&) { return std::string("Unable to open and use the printer"); };
    ZEVO::Testing::ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(printAsTheSaver, refusal, "report.pdf");
    ZEVO::Testing::ExpectASaveNeverTakesAFileFromItsOwner(printAsTheSaver, refusal, "report.pdf");
    ResetApplicationPrinter();
    unsetenv("XDG_CONFIG_HOME");
}

// The printer set-up lists the built-in PDF printers under their drivers' names; its choice of
// printer and paper is where the next report prints.
TEST(CPrintSetupDialog, ChoiceIsThePrinterOfTheNextReport)
{
    EnsureApplication();
    ResetApplicationPrinter();
    CTempFolder folder;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    const std::string pdf = folder.Path() + "/set_up.pdf";
    ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF")
        .SetValue("PDFFileName", ZEVO::Core::REG_SZ, pdf);
    {
        CPrintSetupDialog dialog;
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("paperSize"));
        ASSERT_TRUE(printers && paper);
        ASSERT_GE(printers->findText(CReportPrinter::Win2PDF), 0);
        ASSERT_GE(printers->findText(CReportPrinter::PDFCreator), 0);
        printers->setCurrentIndex(printers->findText(CReportPrinter::Win2PDF));
        const int letter = paper->findText(QPageSize(QPageSize::Letter).name());
        ASSERT_GE(letter, 0);
        paper->setCurrentIndex(letter);
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("landscape"))->isChecked());
        dialog.show();
        SaveScreenshot(&dialog, "print_setup_dialog");
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(CReportPrinter::GetPrinterName(), CReportPrinter::Win2PDF);
    {
        CPrintSetupDialog dialog; // Cancel changes nothing
        dialog.findChild<QComboBox*>(QStringLiteral("printers"))->setCurrentIndex(1);
        dialog.reject();
    }
    EXPECT_EQ(CReportPrinter::GetPrinterName(), CReportPrinter::Win2PDF);

    CSyntheticEcg ecg;
    CPrintReportView view;
    FillSynthetic(view, ecg);
    ASSERT_TRUE(view.OnCommand(CPrintReportView::ID_FILE_PRINT_DIRECT)) << view.GetLastError().toStdString();
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_NE(info["Page size"].find("792 x 612 pts (letter)"), std::string::npos) << info["Page size"];
    ResetApplicationPrinter();
    unsetenv("XDG_CONFIG_HOME");
}
