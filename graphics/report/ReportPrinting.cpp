/*
 * Draws ECG reports page by page and prints them, on paper or into a PDF. PrintPageOfReport turns
 * millimetres into device pixels and lays out a header, four bands and a footer; CPageDrawing
 * fills the bands with category boxes and lead traces. PrintReport and PrintPDFReport both run
 * PrintEveryPage, which opens the device, draws the pages in order, closes the device and only
 * then finishes a PDF. PrintPDFReport also passes its folder and file name through the PDFCreator
 * registry settings, which must be written before the device is opened and are put back
 * afterwards. Failures to print reach the caller as exceptions.
 */
#include "graphics/report/ReportPrinting.h"

#include "core/CKeyReader.h"
#include "core/CKeyWriter.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CLeadID.h"
#include "ecgmodel/CMedianECG.h"
#include "graphics/drawing/BitmapFunctions.h"
#include "graphics/drawing/DrawTrace.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/report/CReportPrinter.h"
#include "graphics/report/ReportText.h"

#include <QDateTime>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <boost/algorithm/string/replace.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace ZEVO::Graphics {

using namespace ReportText;

namespace {

// A time in its shortest form: 2.5, 0, 7.5, 1.2. Six significant digits, all that a float holds
// for certain, so 1.2 is not written as 1.20000005.
std::string Seconds(float value)
{
    // The default float format drops trailing zeros, so 2.50 is written as 2.5 and 5.0 as 5.
    std::ostringstream text;
    text.precision(std::numeric_limits<float>::digits10);
    text << value;
    return text.str();
}

QString PrintedOn()
{
    // The C locale gives English day and month names whatever language the user's system has.
    return QStringLiteral("Printed on ") +
           QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dddd, MMMM d, yyyy HH:mm:ss"));
}

// Draws the bands of one page in device pixels. The painter is borrowed and must outlive this
// object; m_p is the number of pixels per millimetre, and every length or font size given in
// millimetres goes through it.
class CPageDrawing
{
public:
    CPageDrawing(QPainter* dc, double dotsPerMm)
        : m_dc(dc)
        , m_p(dotsPerMm)
    {
    }

    // Cuts the fraction off: at 11.8 pixels per millimetre, 2 mm become 23 pixels.
    int Mm(double millimetres) const { return static_cast<int>(millimetres * m_p); }

    void Categories(const QRect& band, std::vector<CCategory>& categories, CAnnotatedECG* header,
                    const ZEVO::CECG& ecg)
    {
        if (band.height() < 1 || categories.empty())
            return;
        const int gap = Mm(2);
        // Pixels for one percent of width once the gaps are taken off: a band of 1000 pixels with
        // three categories and gaps of 20 leaves 960, so 9.6 pixels per percent.
        const double percent = (band.width() - (double(categories.size()) - 1) * gap) / 100.0;
        double x = band.left();
        for (CCategory& category : categories) {
            if (category.PercentDimension() <= 0)
                continue;
            const double width = category.PercentDimension() * percent;
            // Both corners of a QRect lie inside it, hence the -1: x 100 and width 96 cover pixels
            // 100 to 195.
            const QRect box(QPoint(static_cast<int>(x), band.top() + Mm(5)),
                            QPoint(static_cast<int>(x + width) - 1, band.bottom() - Mm(2)));
            // The sizes are scaled in a copy, so the category keeps its own and the next page does
            // not scale them twice. The pen width counts in quarter millimetres: 2 at 12 pixels
            // per millimetre gives 6 pixels.
            CReportRectOptions style = category.Options();
            style.FontHeight = static_cast<std::int32_t>(style.FontHeight * m_p);
            style.PenWidth = static_cast<std::int32_t>(style.PenWidth * m_p / 4);
            std::vector<std::string> lines = category.Items(header, &ecg);
            std::string title = category.Title();
            // A doubled ampersand in a title stands for a single printed one.
            boost::algorithm::replace_all(title, "&&", "&");
            DrawReportRect(m_dc, box, title.c_str(), &lines, &style);
            x += width + gap;
        }
    }

    // Draws the grid first, so the traces lie on top of it. Without a source the grid and the time
    // labels are still drawn, only the rows are left out.
    void Matrix(QRect band, const CReportBlockMatrix& matrix, const ZEVO::CECG* source)
    {
        if (band.height() < 1)
            return;
        const QRect area(QPoint(band.left(), band.top() + Mm(1)), QPoint(band.right(), band.bottom() - Mm(1)));
        // Paper speed and gain are divisors below, so neither may be zero.
        if (area.height() < 1 || matrix.m_PaperSpeed <= 0 || matrix.m_Gain <= 0)
            return;
        CGridOptions grid = matrix.m_Grid;
        grid.FontSize = static_cast<std::int32_t>(grid.FontSize * m_p);
        // The grid gets its extent in seconds and in units of amplitude: 2400 pixels at 12 pixels
        // per millimetre are 200 mm, which at a paper speed of 25 is 8 seconds.
        DrawGrid(m_dc, area, static_cast<float>(area.width() / m_p / matrix.m_PaperSpeed),
                 static_cast<float>(area.height() / m_p / matrix.m_Gain), 1, &grid);
        m_dc->save();
        m_dc->setFont(MakeFont(static_cast<int>(matrix.m_Grid.FontSize * m_p), 400));
        m_dc->setPen(Qt::black);
        if (source && !matrix.empty()) {
            // Whole pixels per row; a remainder stays free at the bottom, as one pixel does for
            // three rows in 1000.
            const int rowHeight = area.height() / static_cast<int>(matrix.size());
            for (std::size_t r = 0; r < matrix.size(); ++r)
                Row(matrix, matrix[r], *source, area.left(), area.top() + static_cast<int>(r) * rowHeight, rowHeight);
        }
        if (matrix.m_TimeLabels && !matrix.empty())
            TimeLabels(matrix, area);
        m_dc->restore();
    }

    // Draws the blocks of one row from left to right. A block's width on paper comes from
    // SecBlockDimension, while SecStart and SecEnd choose the samples shown in it.
    void Row(const CReportBlockMatrix& matrix, const std::vector<CReportBlock>& blocks, const ZEVO::CECG& source,
             int left, int top, int height)
    {
        const double pixelsPerSecond = matrix.m_PaperSpeed * m_p;
        double x = left;
        for (const CReportBlock& block : blocks) {
            const int blockRight = static_cast<int>(x + block.SecBlockDimension() * pixelsPerSecond);
            const float window = block.SecEnd() - block.SecStart();
            // A block wider than its time window has the trace centred: a 3 second block with a 2
            // second window at 300 pixels per second starts its trace 150 pixels in.
            const int traceStart = static_cast<int>(
                block.SecBlockDimension() > window ? x + (block.SecBlockDimension() - window) / 2 * pixelsPerSecond : x);
            std::string label;
            for (ZEVO::LeadSpecification::LEAD_SPECIFICATION code : block.Leads()) {
                try {
                    // Sample rate and resolution are read from channel 0 and used for every lead
                    // of the block, so the channels are expected to share them.
                    const ZEVO::CDataChannel<short>* first = source.empty() ? nullptr : source.GetChannel(0);
                    const ZEVO::CDataChannel<short>* channel = source.FindChannel(code);
                    // The two zero checks protect the divisions in the scales given to DrawTrace.
                    if (!first || !channel || first->m_sampleRate == 0 || first->m_resolution == 0)
                        continue;
                    const double rate = first->m_sampleRate;
                    const long count = static_cast<long>(channel->m_samples.size());
                    const long begin = std::lround(block.SecStart() * rate);
                    // The end is clipped to the samples there are: at 500 samples per second a
                    // window from 2.5 to 5 seconds asks for 1250 to 2500, and a channel of 2000
                    // samples is drawn up to 2000. A window that starts past the last sample draws
                    // nothing.
                    const long end = std::min(count, std::lround(block.SecEnd() * rate));
                    if (begin >= count || begin < 0 || end <= begin)
                        continue;
                    const short* data = channel->m_samples.data();
                    // The horizontal scale is pixels per sample, 300 / 500 = 0.6; the vertical one
                    // is pixels per sample step, so gain 10, 12 pixels per millimetre and
                    // resolution 200 also give 0.6.
                    DrawTrace(m_dc, QRect(traceStart, top, blockRight - traceStart, height), data + begin, data + end,
                              pixelsPerSecond / rate, matrix.m_Gain * m_p / first->m_resolution, 0, 0,
                              &matrix.m_Signal);
                    // Added only after the trace is drawn, so a lead that was skipped or threw is
                    // not named on the page.
                    label += ZEVO::CLeadID(code, "").m_label + " ";
                } catch (const std::exception&) {
                    // This lead is left out; the page goes on.
                }
            }
            const QString text = QString::fromStdString(label);
            // A single lead is named above the middle of its row; several leads share one line at
            // the bottom of the row.
            if (block.Leads().size() == 1)
                TextOut(m_dc, traceStart + Mm(2), top + height / 2 - Mm(5) - Height(m_dc), text);
            else
                TextOut(m_dc, traceStart, top + height - Height(m_dc), text);
            // Continuing from the rounded edge makes the next block start exactly where this one
            // ended.
            x = blockRight;
        }
    }

    // Labels the time axis from the blocks of the last row, one label where each block starts.
    void TimeLabels(const CReportBlockMatrix& matrix, const QRect& area)
    {
        const std::vector<CReportBlock>& last = matrix.back();
        double x = area.left();
        // QRect's bottom is its last pixel row, so one is added to reach the edge; the text starts
        // two line heights above it.
        const int top = area.bottom() + 1 - 2 * Height(m_dc);
        for (std::size_t i = 0; i < last.size(); ++i) {
            std::string text = Seconds(last[i].SecStart()) + "s";
            // Where time jumps between two blocks both times are shown: an end at 2.5 followed by
            // a start at 5 reads "2.5s - 5s", while a block that simply continues reads "2.5s".
            if (i > 0 && last[i - 1].SecEnd() != last[i].SecStart())
                text = Seconds(last[i - 1].SecEnd()) + "s - " + text;
            const QString shown = QString::fromStdString(text);
            const int width = Width(m_dc, shown);
            // The first label starts at the left edge, so it does not stick out of the area; the
            // others are centred on the border between two blocks.
            TextOut(m_dc, static_cast<int>(i == 0 ? x : x - width / 2.0), top, shown);
            x += (last[i].SecEnd() - last[i].SecStart()) * matrix.m_PaperSpeed * m_p;
        }
    }

private:
    QPainter* m_dc;
    double m_p;
};

// Puts the PDFCreator printer's autosave settings back when the print ends, however it ends.
class CAutosaveSettings
{
public:
    static constexpr const char* Key = "Software\\PDFCreator\\Program";

    // Each value is read in its own try, so a missing one does not keep the others from being
    // remembered.
    CAutosaveSettings()
    {
        for (Value& value : m_values) {
            try {
                value.text = ZEVO::Core::CKeyReader(ZEVO::Core::HKEY_CURRENT_USER, Key).QueryValue(value.name, value.type);
                // Reached only when the read succeeded; the destructor deletes values without this
                // mark, so that ones which were absent are absent again.
                value.existed = true;
            } catch (const std::exception&) {
                // A missing value reads as empty text.
            }
        }
    }

    // Exceptions must not leave a destructor: during the unwinding of a failed print a second one
    // would end the program.
    ~CAutosaveSettings()
    {
        try {
            ZEVO::Core::CKeyWriter writer(ZEVO::Core::HKEY_CURRENT_USER, Key);
            for (const Value& value : m_values) {
                if (value.existed)
                    writer.SetValue(value.name, value.type, value.text);
                else
                    writer.DeleteValue(value.name);
            }
        } catch (const std::exception&) {
            // Nothing more can be done here.
        }
    }

    void Set(const std::string& folder, const std::string& file)
    {
        // In the order of m_values: the two switches, the file name, then the folder.
        const std::string texts[4] = {"1", "1", file, folder};
        ZEVO::Core::CKeyWriter writer(ZEVO::Core::HKEY_CURRENT_USER, Key);
        // Text is written even where the value was a REG_DWORD. The remembered type stays
        // unchanged, so the destructor writes the old value back under its own type.
        for (int i = 0; i < 4; ++i)
            writer.SetValue(m_values[i].name, m_values[i].type == ZEVO::Core::REG_DWORD ? ZEVO::Core::REG_SZ
                                                                                          : m_values[i].type,
                            texts[i]);
    }

private:
    struct Value
    {
        const char* name;
        unsigned long type = ZEVO::Core::REG_SZ;
        std::string text;
        bool existed = false;
    };
    // Set fills these by index, so this order and that of its texts must change together.
    Value m_values[4] = {{"UseAutosaveDirectory", ZEVO::Core::REG_SZ, {}, false},
                         {"UseAutosave", ZEVO::Core::REG_SZ, {}, false},
                         {"AutosaveFilename", ZEVO::Core::REG_SZ, {}, false},
                         {"AutosaveDirectory", ZEVO::Core::REG_SZ, {}, false}};
};

} // namespace

// Draws one page, counted from 1, onto a painter that is already active; a page out of range draws
// nothing. pageSize is in pixels and paperSize in thousandths of a millimetre. The painter's state
// is saved and restored, so pages do not affect each other.
void PrintPageOfReport(QPainter* dc, QSize pageSize, QSize paperSize, const ZEVO::CECG& ecg, CAnnotatedECG* header,
                       CReportOptions& options, int page, int repBeat)
{
    if (!dc || paperSize.width() <= 0 || page < 1 || page > static_cast<int>(options.size()))
        return;
    // Pixels per millimetre, taken from the width for both directions: 3508 pixels on 297000
    // thousandths give about 11.8.
    const double p = pageSize.width() * 1000.0 / paperSize.width();
    CPageDrawing drawing(dc, p);
    auto mm = [&](double value) { return drawing.Mm(value); };
    const int left = mm(options.m_HorizontalMargin);
    const int right = pageSize.width() - mm(options.m_HorizontalMargin);
    const int top = mm(options.m_VerticalMargin);
    const int bottom = pageSize.height() - mm(options.m_VerticalMargin);
    const int headerBottom = top + mm(options.m_HeaderHeight);
    const int footerTop = bottom - mm(options.m_FooterHeight);
    CReportPage& sheet = options[page - 1];

    dc->save();
    dc->setBackgroundMode(Qt::TransparentMode);
    if (headerBottom - top > 0) {
        const QRect band(QPoint(left, top), QPoint(right - 1, headerBottom - 1));
        if (options.m_HeaderIsPicture) {
            DrawBmp(dc, options.m_HeaderPicture.c_str(), &band);
        } else {
            dc->setPen(QPen(Qt::black, std::max(1, mm(0.5)), Qt::SolidLine, Qt::FlatCap));
            dc->drawLine(left, headerBottom, right, headerBottom);
            dc->setFont(MakeFont(mm(7), 700));
            QString rightText = QString::fromStdString(options.m_HeaderRightText);
            // The page's title replaces the whole right-hand text, not just the placeholder in it.
            if (rightText.contains(QLatin1String("%REPORT-TYPE%")))
                rightText = QString::fromStdString(sheet.m_Title);
            TextOut(dc, right - Width(dc, rightText), headerBottom - Height(dc), rightText);
            TextOut(dc, left, headerBottom - Height(dc), QString::fromStdString(options.m_HeaderLeftText));
        }
    }

    const double percent = (footerTop - headerBottom) / 100.0;
    // The bands' heights in percent of the space between header and footer: with 1500 pixels
    // there, a share of 20 is 300 pixels.
    const std::int32_t shares[4] = {sheet.m_FirstCategoryBand, sheet.m_SecondCategoryBand, sheet.m_FirstMatrixBand,
                                    sheet.m_SecondMatrixBand};
    QRect bands[4];
    int bandTop = headerBottom;
    for (int i = 0; i < 4; ++i) {
        const int bandBottom = static_cast<int>(bandTop + shares[i] * percent);
        // A share of 0 gives a rectangle of height 0, which Categories and Matrix leave undrawn.
        bands[i] = QRect(QPoint(left, bandTop), QPoint(right - 1, bandBottom - 1));
        bandTop = bandBottom;
    }
    drawing.Categories(bands[0], sheet.m_FirstCategories, header, ecg);
    drawing.Categories(bands[1], sheet.m_SecondCategories, header, ecg);
    // Traces come from the recording itself or from the median beat numbered repBeat; a negative
    // repBeat means there is no median, and the matrices then show no traces.
    const ZEVO::CECG* source =
        sheet.m_BlocksFromRecording ? &ecg : repBeat >= 0 ? ecg.GetMedian(static_cast<unsigned>(repBeat)) : nullptr;
    drawing.Matrix(bands[2], sheet.m_FirstMatrix, source);
    drawing.Matrix(bands[3], sheet.m_SecondMatrix, source);

    if (bottom - footerTop > 0) {
        dc->setPen(QPen(Qt::black, 2));
        dc->drawLine(left, footerTop, right, footerTop);
        dc->setFont(MakeFont(mm(3), 400));
        const QString pageText = QStringLiteral("Page %1 of %2").arg(page).arg(options.size());
        TextOut(dc, right - Width(dc, pageText), footerTop, pageText);
        QString footer = QString::fromStdString(options.m_FooterText + " " + options.m_FooterText2);
        // Unlike the header's placeholder, this one is replaced in place and the text around it
        // stays.
        footer.replace(QLatin1String("%DATE-TIME%"), PrintedOn());
        TextOut(dc, left, footerTop, footer);
    }
    dc->restore();
}

namespace {

// PrintReport; answers the PDF file the print wrote (a built-in PDF printer's), empty for a print
// on paper.
std::string PrintEveryPage(const ZEVO::CECG& ecg, CAnnotatedECG* header, CReportOptions& options, int repBeat,
                           std::string printerName)
{
    if (printerName.size() > 255)
        printerName.resize(255);
    std::string error;
    CReportPrinter::PdfInformation pdf;
    std::unique_ptr<QPagedPaintDevice> device =
        CReportPrinter::Open(QString::fromStdString(printerName), QStringLiteral("ECG Report"), error, &pdf, 2);
    // Two of the messages from Open reach the caller unchanged; every other reason is reported as
    // the general one.
    if (!device) {
        // A PDF file that may not be written is a device context that cannot be made.
        const bool passedOn = error == "Unable to open printer" || error == "Unable to open and use the printer";
        throw std::runtime_error(passedOn ? error : "Unable to open and get the printer");
    }
    QPainter painter(device.get());
    if (!painter.isActive())
        throw std::runtime_error("Unable to open and use the printer");
    const QSize pageSize(device->width(), device->height());
    // The device reports whole millimetres, and PrintPageOfReport expects thousandths.
    const QSize paperSize(device->widthMM() * 1000, device->heightMM() * 1000);
    for (int page = 1; page <= static_cast<int>(options.size()); ++page) {
        // The device already stands on its first page when opened; a newPage before page 1 would
        // put out an empty sheet.
        if (page > 1)
            device->newPage();
        PrintPageOfReport(&painter, pageSize, paperSize, ecg, header, options, page, repBeat);
    }
    // The painter must end before its device is destroyed, and the device must be gone before
    // FinishPdf, which needs the completely written file.
    painter.end();
    device.reset();
    // A PDF that cannot be put in place was not printed; the old file stays as it was.
    if (pdf.file && !CReportPrinter::FinishPdf(pdf, error))
        throw std::runtime_error("Unable to open and use the printer");
    // Counted only after FinishPdf has succeeded, so a failed PDF does not raise the job counter.
    if (CReportPrinter::IsBuiltInPdf(QString::fromStdString(printerName)) && printerName == CReportPrinter::PDFCreator)
        CReportPrinter::CountPdfCreatorJob();
    return pdf.file ? pdf.path : std::string();
}

} // namespace

// Prints all pages and drops the path of a written PDF; a failed print throws std::runtime_error.
void PrintReport(const ZEVO::CECG& ecg, CAnnotatedECG* header, CReportOptions& options, int repBeat,
                 std::string printerName)
{
    PrintEveryPage(ecg, header, options, repBeat, std::move(printerName));
}

// Tries names until one is unused: for the stem ECG first ECG_report.pdf, then ECG_report_2.pdf,
// ECG_report_3.pdf and so on. An empty folder means the current one. Nothing is created here.
std::string UniqueReportPath(const std::string& folder, const std::string& stem)
{
    const std::filesystem::path base(folder.empty() ? "." : folder);
    std::filesystem::path candidate = base / (stem + "_report.pdf");
    for (int n = 2; std::filesystem::exists(candidate); ++n)
        candidate = base / (stem + "_report_" + std::to_string(n) + ".pdf");
    return candidate.string();
}

// Prints to folder and fileName, and throws unless that very file was written. Without a file name
// a new one is made from the recording's name, and an empty folder then becomes the recording's.
void PrintPDFReport(std::string folder, std::string fileName, const ZEVO::CECG& ecg, CAnnotatedECG* header,
                    CReportOptions& options, int repBeat, std::string printerName)
{
    if (fileName.empty()) {
        // Never a fixed name that a later report would overwrite: a new one beside the recording.
        const std::filesystem::path recording(ecg.m_path);
        const std::string stem = recording.empty() ? "ECG" : recording.stem().string();
        if (folder.empty())
            folder = recording.parent_path().string();
        fileName = std::filesystem::path(UniqueReportPath(folder, stem)).filename().string();
    }
    const std::string path = (std::filesystem::path(folder.empty() ? "." : folder) / fileName).string();
    // The user named the file: the new report replaces it once it is whole, and a print that
    // fails or is cut short leaves the old one as it was.
    std::string printed;
    {
        // Lives only in this block, so the user's settings are back before the result is checked,
        // and also when printing throws.
        CAutosaveSettings settings;
        settings.Set(folder, fileName);
        printed = PrintEveryPage(ecg, header, options, repBeat, printerName);
    }
    // A print that went to paper or to another file did not finish this job, whatever the file
    // at path held before.
    std::error_code unknown;
    // With an error code, equivalent answers false instead of throwing when a file is missing, so
    // that case ends in the same exception. Comparing the files rather than the texts lets two
    // spellings of one path match.
    if (printed.empty() || !std::filesystem::equivalent(printed, path, unknown) || !CReportPrinter::IsPdfFile(path))
        throw std::runtime_error("TIMEOUT: impossible to finish the printing job");
}

} // namespace ZEVO::Graphics
