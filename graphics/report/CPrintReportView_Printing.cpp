/*
 * Takes the print commands of the report view and paints the pages. OnCommand starts a direct
 * print, a print with dialog, a preview or a PDF print, and these meet in PrintPages, which calls
 * OnPrint for each page between OnBeginPrinting and OnEndPrinting. OnPrint measures the page first
 * and then builds it from the report type stored for that page. PrintPdf may switch the
 * application's printer for one job, and OnEndPrinting puts it back, so the ways that give up
 * early must call it too. Failures leave their reason in m_lastError.
 */
#include "graphics/report/CPrintReportView.h"

#include "controls/PlainText.h"
#include "core/CKeyWriter.h"
#include "graphics/dialogs/CFileBrowser.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/report/CPrintReportView_p.h"
#include "graphics/report/CReportPrinter.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QAction>
#include <QCoreApplication>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace ZEVO::Graphics {

namespace {

// The area from (l, t) to (r, b), b and r exclusive.
QRect Area(int l, int t, int r, int b)
{
    // QRect counts both corner points in, so Area(0, 0, 10, 5) is 10 dots wide and 5 high.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

} // namespace

// Sets the page range that AllPages and ChosenPages walk through, so it must run before either of
// them.
bool CPrintReportView::OnPreparePrinting(CPrintInfo* info)
{
    CReportPrinter::SetOrientation(2);
    info->m_nMinPage = 1;
    info->m_nMaxPage = m_pageCount;
    info->m_nNumPreviewPages = m_pageCount;
    return true;
}

void CPrintReportView::OnBeginPrinting(CPrintInfo*)
{
    m_printing = 1;
}

// Puts the application's printer back if PrintPdf switched it, and clears the print state. It runs
// after finished, failed and cancelled prints; a second call finds the flags cleared and selects
// nothing.
void CPrintReportView::OnEndPrinting(CPrintInfo*)
{
    if (m_printerSwitched && m_hasSavedPrinter)
        CReportPrinter::SelectPrinter(m_savedPrinter);
    m_hasSavedPrinter = false;
    m_savedPrinter.clear();
    m_printerSwitched = 0;
    m_printing = 0;
}

void CPrintReportView::PrintOnDC(QPainter* dc, CPrintInfo* info)
{
    OnPrint(dc, info);
}

// Prints the whole report on a device the caller owns. A device that cannot be painted on shows
// only in m_lastError.
void CPrintReportView::PrintToDevice(QPagedPaintDevice* device)
{
    CPrintInfo info;
    OnPreparePrinting(&info);
    PrintPages(device, &info, AllPages(info));
}

std::vector<int> CPrintReportView::AllPages(const CPrintInfo& info)
{
    std::vector<int> pages;
    for (int page = info.m_nMinPage; page <= info.m_nMaxPage; ++page)
        pages.push_back(page);
    return pages;
}

// Lists the pages in the order they are to be printed, with copies written out where needed. The
// page ranges count only if the user chose to print a range; an empty range means the whole
// report.
std::vector<int> CPrintReportView::ChosenPages(const QPrinter& printer, const CPrintInfo& info)
{
    std::vector<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    for (int page = info.m_nMinPage; page <= info.m_nMaxPage; ++page)
        if (printer.printRange() != QPrinter::PageRange || ranges.isEmpty() || ranges.contains(page))
            pages.push_back(page);
    // A printer that makes no copies itself gets every copy as pages of its own.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<int> printed;
    // Two copies of pages 1 and 2 give 1, 2, 1, 2 when collated and 1, 1, 2, 2 otherwise.
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            printed.insert(printed.end(), pages.begin(), pages.end());
    } else {
        for (const int page : pages)
            printed.insert(printed.end(), static_cast<std::size_t>(copies), page);
    }
    return printed;
}

// Paints the given pages in their order, repeats included. It makes both the OnBeginPrinting and
// the OnEndPrinting call, on failure as well, so callers need not clean up after it.
bool CPrintReportView::PrintPages(QPagedPaintDevice* device, CPrintInfo* info, const std::vector<int>& pages)
{
    OnBeginPrinting(info);
    QPainter painter(device);
    if (!painter.isActive()) {
        OnEndPrinting(info);
        m_lastError = QStringLiteral("Unable to open and use the printer");
        return false;
    }
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // The painter opens the first page itself; a new page before it would leave a blank sheet.
        if (k > 0)
            device->newPage();
        info->m_nCurPage = pages[k];
        OnPrint(&painter, info);
    }
    // The painter must finish the job before OnEndPrinting puts the former printer back.
    painter.end();
    OnEndPrinting(info);
    return true;
}

// Builds the usual page from top to bottom: header, a band of boxes from 5 to 40 mm below it, the
// strips after a further 5 mm, and the footer. A strip height of 0 lets the strips run to the
// bottom of the body. Layouts 2, 4 and 5 need a fixed height, because they put a second grid into
// the space that is left.
void CPrintReportView::StandardPage(QPainter* dc, CPrintInfo* info, const QString& reportName, int withMeasurements,
                                    int average, int stripHeightMm, int layout)
{
    m_reportName = reportName;
    PrintHeader(dc, info);
    const int headerBottom = m_headerRect.bottom() + 1;
    const QRect boxes = Area(m_frameRect.left(), headerBottom + Mm(5), m_frameRect.right() + 1, headerBottom + Mm(40));
    PrintSmallNotes(dc, info, &boxes, withMeasurements, average);
    const int top = boxes.bottom() + 1 + Mm(5);
    const int bottom = stripHeightMm > 0 ? top + Mm(stripHeightMm) : m_bodyRect.bottom() + 1;
    const QRect strips = Area(m_bodyRect.left(), top, m_bodyRect.right() + 1, bottom);
    // Layout 9 is text in two columns and has no grid or strips.
    if (layout == 9) {
        Write2Columns(dc, info,
                      Area(m_bodyRect.left() + Mm(5), top, m_bodyRect.right() + 1, m_bodyRect.bottom() + 1));
    } else {
        if (layout >= 14 && layout <= 17)
            m_fineGrid = 1;
        DrawLayout(dc, info, layout, strips);
    }
    PrintFooter(dc, info);
}

// Paints one page. The dimensions come first, because the rectangles and the millimetre scale used
// below depend on them. A page number outside 1 to MaxPages paints nothing.
void CPrintReportView::OnPrint(QPainter* dc, CPrintInfo* info)
{
    if (!CalcDimensions(dc)) {
        ShowMessage(QStringLiteral("Page format is too small for this report.\nPlease choose another a larger format"));
        return;
    }
    CreateGDIObjects(2);
    // The measurements go into m_data, so they are worked out before the page content is drawn.
    if (m_automaticMeasurements)
        CalcMeasurements(1);
    const int page = Page(info);
    if (page < 1 || page > MaxPages)
        return;
    const QString ecgReport = QStringLiteral("ECG Report");
    const int headerBottom = m_headerRect.bottom() + 1;
    // The type is stored per page, so one report can mix different layouts.
    switch (m_reportType[page - 1]) {
    case 1: StandardPage(dc, info, ecgReport, 1, 1, 0, 1); break;
    case 2: StandardPage(dc, info, ecgReport, 1, 1, 100, 2); break;
    case 3: StandardPage(dc, info, ecgReport, 1, 1, 0, 3); break;
    case 4: StandardPage(dc, info, ecgReport, 1, 1, 110, 4); break;
    case 5:
        // This page shows beats, so the values taken from the ECG annotations above are replaced
        // by those of the superimposed beat annotations.
        if (m_automaticMeasurements)
            CalcMeasurements(0);
        StandardPage(dc, info, QStringLiteral("Representative Beat Report"), 1, 0, 60, 5);
        break;
    case 6: {
        m_reportName = ecgReport;
        PrintHeader(dc, info);
        // The note boxes here are 45 mm high, 10 mm more than on a standard page, so the strips
        // start lower.
        const QRect boxes =
            Area(m_frameRect.left(), headerBottom + Mm(5), m_frameRect.right() + 1, headerBottom + Mm(50));
        PrintNotes(dc, info, &boxes, QStringLiteral("CARDIOLOGIST INTERPRETATION"));
        DrawExtended4x3(dc, info, boxes.bottom() + 1);
        break;
    }
    case 7: StandardPage(dc, info, ecgReport, 1, 1, 0, 7); break;
    case 8: {
        m_reportName = ecgReport;
        PrintHeader(dc, info);
        const QRect boxes =
            Area(m_frameRect.left(), headerBottom + Mm(5), m_frameRect.right() + 1, headerBottom + Mm(50));
        PrintNotes2(dc, info, &boxes);
        DrawExtended1x1(dc, info, boxes.bottom() + 1);
        break;
    }
    case 9: StandardPage(dc, info, QStringLiteral("Text Report"), 0, 1, 0, 9); break;
    case 10: StandardPage(dc, info, ecgReport, 1, 1, 0, 10); break;
    case 11: StandardPage(dc, info, ecgReport, 1, 1, 0, 11); break;
    case 14:
    case 15:
    case 16:
    case 17: {
        m_reportName = ecgReport;
        PrintHeader(dc, info);
        const QRect boxes =
            Area(m_frameRect.left(), headerBottom + Mm(5), m_frameRect.right() + 1, headerBottom + Mm(50));
        PrintNotes(dc, info, &boxes, QStringLiteral("AUTOMATIC INTERPRETATION"));
        m_fineGrid = 1;
        // The report type serves as layout number, and DrawLayout turns 14 to 17 into parts 1 to
        // 4.
        DrawLayout(dc, info, static_cast<int>(m_reportType[page - 1]),
                   Area(m_bodyRect.left(), boxes.bottom() + 1 + Mm(5), m_bodyRect.right() + 1,
                        m_bodyRect.bottom() + 1));
        PrintFooter(dc, info);
        break;
    }
    default:
        break; // types 0, 12, 13 and unknown types leave the page blank
    }
}

// Draws only the 6x2 strips, without header, boxes or footer, into a picture of width by height
// dots. The picture is not a printer page, so its size in dots and a paper size are handed to
// CalcDimensions. Calibration pulses are switched on.
void CPrintReportView::ReportOnlyWaveform6x2(QPainter* dc, CPrintInfo* info, int width, int height,
                                             const char* topLabel, int penWidth)
{
    const QSize page(width, height);
    const QSizeF paper(279, 215);
    CalcDimensions(dc, &page, &paper);
    CreateGDIObjects(penWidth);
    DrawSignal_6x2(dc, info, QRect(0, 0, width, height), topLabel, "", 1);
}

void CPrintReportView::ReportOnlyWaveform3x4AndOneLong(QPainter* dc, CPrintInfo* info, int width, int height,
                                                       const char* topLabel, int penWidth)
{
    const QSize page(width, height);
    const QSizeF paper(279, 215);
    CalcDimensions(dc, &page, &paper);
    CreateGDIObjects(penWidth);
    // The long lead's grid reaches down to the bottom of m_bodyRect, so the body must be the whole
    // picture here and not the part between the page margins.
    m_bodyRect = m_pageRect;
    // The division comes first and drops the remainder: a height of 1050 gives 10 * 80 = 800 dots
    // for the columns. The rest is for the long lead.
    DrawSignal_4x3_And_1_Long(dc, info, QRect(0, 0, width, (height / 100) * 80), topLabel, "", 1);
}

QString CPrintReportView::GetPrinterName() const
{
    return CReportPrinter::GetPrinterName();
}

void CPrintReportView::ShowMessage(const QString& text)
{
    const std::unique_ptr<QMessageBox> box(
        ZEVO::Controls::MakeMessageBox(this, QMessageBox::Warning, m_applicationName, text));
    box->setObjectName(QStringLiteral("ReportMessage"));
    box->exec();
}

// Lets the user pick a printer by name and returns an empty string on Cancel. The dialog owns its
// widgets, so they go with it at the end of the method.
QString CPrintReportView::PrinterSetup(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PrinterSetup"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), &dialog));
    auto* printers = new QComboBox(&dialog);
    printers->setObjectName(QStringLiteral("printers"));
    printers->addItems(CReportPrinter::AvailablePrinters());
    layout->addWidget(printers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return printers->currentText();
}

// Returns an empty string if the user cancels or names no file; PrintPdf takes that as the end of
// the print.
QString CPrintReportView::AskPdfFileName()
{
    CFileBrowser browser(false, "pdf", "Report", CFileBrowser::DefaultFlags, "PDF Files (*.pdf)|*.pdf||",
                         std::string(), this);
    if (browser.DoModal() != IDOK || browser.size() == 0)
        return {};
    return QString::fromStdString(browser.begin()->string());
}

// For printer kind 1 the job goes through a separate PDF printer: remember the current printer,
// find and select the other one, write its settings, then print directly. Other kinds go straight
// to the direct print.
bool CPrintReportView::PrintPdf()
{
    if (m_pdfPrinterKind == 1) {
        // SelectWin2PDFPrinter: keep the application's printer, find the PDF printer.
        m_savedPrinter = CReportPrinter::GetPrinterName();
        m_hasSavedPrinter = true;
        // The name picked in the dialog is tested again, so the loop ends only with a printer that
        // exists or with Cancel.
        while (!CReportPrinter::Exists(m_pdfPrinterName)) {
            ShowMessage(QStringLiteral("Unable to find '%1' printer.\nPlease choose 'Win2PDF' printer from the list "
                                       "that will be prompt!")
                            .arg(m_pdfPrinterName));
            m_pdfPrinterName = PrinterSetup(this);
            // Cancel ends the print instead of asking again.
            if (m_pdfPrinterName.isEmpty()) {
                // No printer has been switched yet, so dropping the saved one is enough.
                m_hasSavedPrinter = false;
                m_lastError = QStringLiteral("Printing cancelled");
                return false;
            }
        }
        CReportPrinter::SelectPrinter(m_pdfPrinterName);
        // From here on the printer must be put back, which OnEndPrinting does only while this flag
        // is set.
        m_printerSwitched = 1;

        // InitWIN2PDF: the driver's settings for this print.
        if (m_outputPdf.isEmpty()) {
            m_outputPdf = AskPdfFileName();
            if (m_outputPdf.isEmpty()) {
                // The PDF printer is already selected at this point, so a cancelled file dialog
                // has to go through OnEndPrinting.
                CPrintInfo info;
                OnEndPrinting(&info);
                m_lastError = QStringLiteral("Printing cancelled");
                return false;
            }
        }
        try {
            // The settings must be in the registry before the job starts below.
            ZEVO::Core::CKeyWriter key(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF");
            key.SetValue("PDFFileName", ZEVO::Core::REG_SZ, m_outputPdf.toStdString());
            key.SetDWordValue("disabled options", 0x41);
            key.SetValue("PDFTitle", ZEVO::Core::REG_SZ, m_title.toStdString());
            key.SetValue("PDFSubject", ZEVO::Core::REG_SZ, m_reportName.toStdString());
            key.SetValue("PDFAuthor", ZEVO::Core::REG_SZ, m_applicationName.toStdString());
        } catch (const std::exception&) {
            // The printer then uses its own settings.
        }
    }
    // PrintDirect opens the printer that is selected now, and OnEndPrinting restores the former
    // one after the job.
    return OnCommand(ID_FILE_PRINT_DIRECT);
}

// Returns whether the command was carried out. PrintPdf and PrintPreview come back through here to
// start the actual print. An unknown command returns false and leaves m_lastError as it was.
bool CPrintReportView::OnCommand(int command)
{
    switch (command) {
    case ID_PRINT_PDF: return PrintPdf();
    case ID_FILE_PRINT: return PrintWithDialog();
    case ID_FILE_PRINT_DIRECT: return PrintDirect();
    case ID_FILE_PRINT_PREVIEW: return PrintPreview();
    default: return false;
    }
}

// Prints all pages on the current printer without asking.
bool CPrintReportView::PrintDirect()
{
    CPrintInfo info;
    info.m_bDirect = true;
    OnPreparePrinting(&info);
    std::string error;
    CReportPrinter::PdfInformation pdf;
    std::unique_ptr<QPagedPaintDevice> device =
        CReportPrinter::Open(CReportPrinter::GetPrinterName(), QStringLiteral("ECG Report"), error, &pdf);
    // PrintPages is not reached without a device, so the clean-up it would do is made here.
    if (!device) {
        OnEndPrinting(&info);
        m_lastError = QString::fromStdString(error);
        return false;
    }
    const bool printed = PrintPages(device.get(), &info, AllPages(info));
    // Closes the device before FinishPdf works on the file it has written.
    device.reset();
    return printed && FinishPdf(pdf);
}

// Lets the user choose printer, pages and copies before printing. Cancelling ends with an error
// text, as a failed print does.
bool CPrintReportView::PrintWithDialog()
{
    CPrintInfo info;
    OnPreparePrinting(&info);
    // Asked before the dialog opens, since the user may choose another printer there.
    const bool builtInPdf = CReportPrinter::IsBuiltInPdf(CReportPrinter::GetPrinterName());
    QPrinter printer(QPrinter::HighResolution);
    CReportPrinter::PdfInformation pdf;
    CReportPrinter::SetUp(printer, QStringLiteral("ECG Report"), 0, &pdf);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setMinMax(info.m_nMinPage, info.m_nMaxPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintToFile);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted) {
        OnEndPrinting(&info);
        m_lastError = QStringLiteral("Printing cancelled");
        return false;
    }
    CReportPrinter::Remember(printer);
    // The built-in PDF printer's file, wherever the dialog put it.
    const bool toPdf = builtInPdf && printer.outputFormat() == QPrinter::PdfFormat;
    std::string error;
    if (toPdf && !CReportPrinter::BeginPdf(printer, pdf, error)) {
        OnEndPrinting(&info);
        m_lastError = QString::fromStdString(error);
        return false;
    }
    // PrintPages has already cleaned up and set the error if it returns false.
    if (!PrintPages(&printer, &info, ChosenPages(printer, info)))
        return false;
    return !toPdf || FinishPdf(pdf);
}

bool CPrintReportView::PrintPreview()
{
    CPrintInfo info;
    OnPreparePrinting(&info);
    QPrinter printer(QPrinter::HighResolution);
    CReportPrinter::SetUp(printer, QStringLiteral("ECG Report"));
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The dialog asks for the pages again whenever it has to rebuild the preview, and each time is
    // a full run of PrintPages. The slot refers to info by reference, which holds because info
    // outlives the dialog.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &info](QPrinter* preview) {
        std::vector<int> pages = AllPages(info);
        // Shows at most the number of preview pages; the minimum keeps resize from adding pages
        // numbered 0.
        pages.resize(std::min<std::size_t>(pages.size(), static_cast<std::size_t>(info.m_nNumPreviewPages)));
        PrintPages(preview, &info, pages);
    });
    // Printing from the preview is the print command, with its print dialog.
    bool print = false;
    // The button is found by its text, so the text is translated in the dialog's own context to
    // match in other languages as well.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dialog.findChildren<QAction*>())
        if (action->text() == printText) {
            // Without this the dialog's own handler would also run and print by itself.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, &dialog, [&print, &dialog] {
                print = true;
                dialog.accept();
            });
        }
    dialog.exec();
    // The print starts only after the preview has closed, so the print dialog does not open on top
    // of it. A preview closed without printing counts as success.
    if (print)
        return OnCommand(ID_FILE_PRINT);
    return true;
}

bool CPrintReportView::FinishPdf(const CReportPrinter::PdfInformation& pdf)
{
    // An empty path means that this print made no PDF file that needs finishing.
    if (pdf.path.empty())
        return true;
    std::string error;
    if (!CReportPrinter::FinishPdf(pdf, error)) {
        m_lastError = QString::fromStdString(error);
        return false;
    }
    return true;
}

} // namespace ZEVO::Graphics
