/*
 * Collects a report's texts, sample pointers and page settings through setters and draws the
 * pieces of a page from them: header, paper grid, text boxes, two-column text and footer. The
 * setters only store. CalcDimensions comes first, as it derives the dots per millimetre and the
 * page bands; CreateGDIObjects then sizes pens and fonts by that scale. The Print methods use
 * those pens and fonts without testing for them, so both steps must have run. Page arguments count
 * from 1, the arrays behind them from 0.
 */
#include "graphics/report/CPrintReportView.h"

#include "graphics/drawing/BitmapFunctions.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/report/CPrintReportView_p.h"

#include <QDateTime>
#include <QLocale>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ZEVO::Graphics {


using namespace ReportText;

namespace {

// MapLead and MapLeadIndex share this order, so a name's position is its lead index: aVR is 3, V1
// is 6.
const char* const LeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

// Lets the setters take null for a missing value; it ends up as an empty string, which
// FormatString shows as dashes. The text is copied, so the caller's buffer may go after the call.
QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Guards the per-page arrays, which are indexed with page - 1. The setters that ask here ignore a
// page outside the range without reporting it.
bool ValidPage(int page)
{
    return page >= 1 && page <= CPrintReportView::MaxPages;
}

} // namespace

CPrintReportView::CPrintReportView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CPrintReportView"));
    InitAttributes();
}

CPrintReportView::~CPrintReportView()
{
    DeleteGDIObjects();
}

// Serves both the constructor and ResetAll, so a member added to the class needs its starting
// value here. Pens, fonts and the application name are left alone and survive a reset.
void CPrintReportView::InitAttributes()
{
    m_pageCount = 1;
    m_printing = 1;
    for (int p = 0; p < MaxPages; ++p) {
        m_reportType[p] = 2;
        m_annotations[p] = 1;
        m_annotationTexts[p] = 1;
        m_notesKind[p] = 0;
        m_longLead[p] = 1;
        for (auto& column : m_columnStart)
            column[p] = 0;
    }
    m_fontKind = 1;
    for (int s = 0; s < Slots; ++s) {
        m_ecg[s] = nullptr;
        m_ecgCounts[s] = 0;
        m_beats[s] = nullptr;
        m_beatCounts[s] = 0;
        m_stripLeads[s] = 0;
    }
    m_ecgLeadCount = 0;
    m_beatLeadCount = 0;
    m_ecgAnnotations.clear();
    m_singleBeatAnnotations.clear();
    m_superimposedAnnotations.clear();
    m_sampleRate = 0;
    m_resolution = 0;
    m_singleLead = 1;
    for (QString& text : m_data)
        text.clear();
    m_globalRR = 0;
    m_interpretation.clear();
    m_qtcAnalysis.clear();
    m_reportName.clear();
    m_title.clear();
    m_headerBitmapFile.clear();
    m_headerBitmapShown = 0;
    m_headerBitmapFromResource = 0;
    m_headerBitmapStretched = 0;
    m_pageText.clear();
    m_footerLeft.clear();
    m_coarseGrid = 1;
    m_fineGrid = 0;
    m_pageRect = m_frameRect = m_bodyRect = m_headerRect = m_footerRect = QRect();
    m_dotsPerMm = 0;
    m_twoColumnText.clear();
    m_automaticMeasurements = 0;
    m_lastError = QStringLiteral("OK");
    m_outputPdf.clear();
    m_categories.clear();
    m_fields.clear();
}

void CPrintReportView::ResetAll()
{
    InitAttributes();
}

// Ignores case, so "avr" and "AVR" both give 3. Null or an unknown name gives -1, which
// SetLongLead and SetSingleLead store as it is; code reading those members has to expect it.
int CPrintReportView::MapLead(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < 12; ++i)
        if (QString::fromUtf8(name).compare(QLatin1String(LeadNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The result points to static text that the caller must not free. An index outside 0 to 11,
// including MapLead's -1, gives an empty string rather than null.
const char* CPrintReportView::MapLeadIndex(int index)
{
    return index >= 0 && index < 12 ? LeadNames[index] : "";
}

// A missing value gets no unit: "72" with "bpm" becomes "72 bpm", but an empty value becomes bare
// dashes. A value that already is the dashes passes through unchanged.
QString CPrintReportView::FormatString(const QString& value, const QString& unit)
{
    if (value.isEmpty() || value == QLatin1String(" --- "))
        return QStringLiteral(" --- ");
    return unit.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

// Keeps the pointers, not copies, so the caller's sample buffers must stay alive for as long as
// the view may draw from them. A slot with a count of 0 keeps its previous pointer; the count, not
// the pointer, tells whether a slot has samples.
void CPrintReportView::SetECG(const short* samples[Slots], const int counts[Slots])
{
    for (int s = 0; s < Slots; ++s) {
        m_ecgCounts[s] = counts[s];
        if (counts[s] > 0)
            m_ecg[s] = samples[s];
    }
    m_ecgLeadCount = 12;
}

// The lifetime and count rules of SetECG hold here too.
void CPrintReportView::SetRepBeat(const short* samples[Slots], const int counts[Slots])
{
    for (int s = 0; s < Slots; ++s) {
        m_beatCounts[s] = counts[s];
        if (counts[s] > 0)
            m_beats[s] = samples[s];
    }
    m_beatLeadCount = 12;
}

// m_data is addressed by fixed positions: 0 and 1 study, 2 to 6 subject, 7 to 9 visit, 10 to 19
// measurements. The functions that build the box lines use the same numbers, so a position must be
// changed on both sides.
void CPrintReportView::SetStudyData(const char* protocol, const char* site)
{
    m_data[0] = Text(protocol);
    m_data[1] = Text(site);
}

void CPrintReportView::SetSubjectData(const char* id, const char* name, const char* birth, const char* age,
                                      const char* gender)
{
    m_data[2] = Text(id);
    m_data[3] = Text(name);
    m_data[4] = Text(birth);
    m_data[5] = Text(age);
    m_data[6] = Text(gender);
}

void CPrintReportView::SetVisitData(const char* visit, const char* dateTime, const char* timePoint)
{
    m_data[7] = Text(visit);
    m_data[8] = Text(dateTime);
    m_data[9] = Text(timePoint);
}

// The number of arguments picks the overload, and each overload records its own m_cardiacKind,
// from which CardiacLines takes the captions. Position 17 holds QT/QTc in kinds 1 and 4 but
// QTcB/QTcF in 2 and 3, so its text can be read only together with the kind. The last call decides
// the kind.
void CPrintReportView::SetCardiacData(const char* hr, const char* pr, const char* qrs, const char* qtQtc,
                                      const char* axes)
{
    m_data[10] = Text(hr);
    m_data[11] = Text(pr);
    m_data[12] = Text(qrs);
    m_data[17] = Text(qtQtc);
    m_data[18] = Text(axes);
    m_cardiacKind = 1;
}

void CPrintReportView::SetCardiacData(const char* hr, const char* pr, const char* qrs, const char* qtcbQtcf)
{
    m_data[10] = Text(hr);
    m_data[11] = Text(pr);
    m_data[12] = Text(qrs);
    m_data[17] = Text(qtcbQtcf);
    m_cardiacKind = 2;
}

// Here the second argument is RR, not PR as in the other overloads.
void CPrintReportView::SetCardiacData(const char* hr, const char* rr, const char* pr, const char* qrs, const char* qt,
                                      const char* qtcbQtcf)
{
    m_data[10] = Text(hr);
    m_data[14] = Text(rr);
    m_data[11] = Text(pr);
    m_data[12] = Text(qrs);
    m_data[13] = Text(qt);
    m_data[17] = Text(qtcbQtcf);
    m_cardiacKind = 3;
}

// Position 14, plain RR in kind 3, holds the combined RR/PR text here.
void CPrintReportView::SetCardiacData(const char* hr, const char* pr, const char* qrs, const char* qtQtc,
                                      const char* axes, const char* pDuration, const char* rrPr)
{
    m_data[10] = Text(hr);
    m_data[11] = Text(pr);
    m_data[12] = Text(qrs);
    m_data[17] = Text(qtQtc);
    m_data[18] = Text(axes);
    m_data[15] = Text(pDuration);
    m_data[14] = Text(rrPr);
    m_cardiacKind = 4;
}

// Shares positions 10 to 13 with the cardiac setters, so whichever is called last supplies HR, PR
// and QRS to both boxes. QTcB/QTcF goes to 16 instead of 17, and m_cardiacKind is left as it was.
void CPrintReportView::SetMeasurementsData(const char* hr, const char* pr, const char* qrs, const char* qt,
                                           const char* qtcbQtcf, const char* extra)
{
    m_data[10] = Text(hr);
    m_data[11] = Text(pr);
    m_data[12] = Text(qrs);
    m_data[13] = Text(qt);
    m_data[16] = Text(qtcbQtcf);
    m_data[19] = Text(extra);
}

// Also makes page the last page of the report. Set the pages in ascending order: 1, 2, 3 gives
// three pages, while a final call for page 1 cuts the report back to one.
void CPrintReportView::SetReportType(unsigned int type, int page)
{
    if (!ValidPage(page))
        return;
    m_reportType[page - 1] = type;
    m_pageCount = page;
}

void CPrintReportView::SetNotesType(unsigned int kind, int page)
{
    if (ValidPage(page))
        m_notesKind[page - 1] = kind;
}

void CPrintReportView::EnableAnnotation(int on, int page)
{
    if (ValidPage(page))
        m_annotations[page - 1] = on;
}

void CPrintReportView::EnableVerbose(int on, int page)
{
    if (ValidPage(page))
        m_annotationTexts[page - 1] = on;
}

void CPrintReportView::SetLongLead(int lead, int page)
{
    if (ValidPage(page))
        m_longLead[page - 1] = lead;
}

void CPrintReportView::SetLongLead(const char* lead, int page)
{
    SetLongLead(MapLead(lead), page);
}

void CPrintReportView::SetSingleLead(int lead)
{
    m_singleLead = lead;
}

void CPrintReportView::SetSingleLead(const char* lead)
{
    m_singleLead = MapLead(lead);
}

// Converts seconds to sample indexes with the rate known at this moment, so the sample rate must
// be set first; with a rate of 0 each start becomes 0. At 500 samples per second, 2.5 s gives
// index 1250. Fractions of a sample are cut off.
void CPrintReportView::SetStartSecond(float s1, float s2, float s3, float s4, int page)
{
    if (!ValidPage(page))
        return;
    const float seconds[4] = {s1, s2, s3, s4};
    for (int c = 0; c < 4; ++c)
        m_columnStart[c][page - 1] = static_cast<int>(m_sampleRate * seconds[c]);
}

void CPrintReportView::SetTitle(const char* title)
{
    m_title = Text(title);
}

// A picture replaces the title, which is therefore emptied. A later SetTitle does not bring the
// text header back, because m_headerBitmapShown stays set until ResetAll.
void CPrintReportView::SetBitampHeader(unsigned int resource, int stretched)
{
    m_headerBitmapResource = resource;
    m_headerBitmapShown = 1;
    m_headerBitmapFromResource = 1;
    m_headerBitmapStretched = stretched;
    m_title.clear();
}

void CPrintReportView::SetBitampHeader(const char* path, int stretched)
{
    m_headerBitmapFile = Text(path);
    m_headerBitmapShown = 1;
    m_headerBitmapFromResource = 0;
    m_headerBitmapStretched = stretched;
    m_title.clear();
}

void CPrintReportView::SetInterpretation(const char* text)
{
    m_interpretation = Text(text);
}

void CPrintReportView::SetQTcAnalysis(const char* text)
{
    m_qtcAnalysis = Text(text);
}

void CPrintReportView::SetText(const char* text)
{
    m_twoColumnText = Text(text);
}

void CPrintReportView::SetFooterLeft(const char* text)
{
    m_footerLeft = Text(text);
}

void CPrintReportView::SetApplicationName(const char* name)
{
    m_applicationName = Text(name);
}

void CPrintReportView::SetOutPutPDFFileName(const char* path)
{
    m_outputPdf = Text(path);
}

// The order of calls matters: PrintCustomNotes numbers a page's categories from 1 as they were
// added, and SetField refers to that number. A percent of 0 asks for an equal share, worked out
// when printing.
void CPrintReportView::SetCategory(const char* title, int page, int percent, int boldFirstLine, int centred)
{
    // PrintCustomNotes reads n1 as the page, n3 as the share of the width, and n4 and n5 as the
    // two text flags.
    m_categories.push_back({title ? title : "", page, 0, percent, boldFirstLine, centred});
}

void CPrintReportView::SetField(const char* text, int page, int category)
{
    m_fields.push_back({text ? text : "", page, category, 0, 0, 0});
}

// Both lists go together: fields name their category only by page and number, so fields left
// behind would attach themselves to the next categories added.
void CPrintReportView::ResetCategories()
{
    m_categories.clear();
    m_fields.clear();
}

// Cuts to whole dots: at 300 dots per inch, or 11.811 per millimetre, 5 mm gives 59 dots. Gives 0
// until CalcDimensions has set the scale.
int CPrintReportView::Mm(double millimetres) const
{
    return static_cast<int>(millimetres * m_dotsPerMm);
}

// Returns 1 once the page bands are set. It returns 0, leaving the bands as they were, when no
// size is known or the paper is under 250 mm wide or 180 mm high, so A4 passes in landscape but
// not in portrait. Sizes handed in take precedence over those of the paint device.
int CPrintReportView::CalcDimensions(QPainter* dc, const QSize* pageSize, const QSizeF* paperSizeMm)
{
    QSize size;
    QSizeF millimetres;
    if (pageSize)
        size = *pageSize;
    else if (dc && dc->device())
        size = QSize(dc->device()->width(), dc->device()->height());
    if (paperSizeMm)
        millimetres = *paperSizeMm;
    else if (dc && dc->device())
        millimetres = QSizeF(dc->device()->widthMM(), dc->device()->heightMM());
    if (millimetres.width() <= 0 || size.width() <= 0)
        return 0;
    const int W = size.width();
    const int H = size.height();
    // The scale comes from the width alone and is used for heights too, so dots are taken as
    // square. It is set before the paper test and therefore changes even when that test fails.
    m_dotsPerMm = static_cast<float>(W / millimetres.width());
    if (millimetres.width() < 250 || millimetres.height() < 180)
        return 0;
    m_pageRect = QRect(QPoint(0, 0), QPoint(W, H));
    // Rectangles are kept with exclusive right and bottom edges, as the layouts compute them.
    auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    // On A4 landscape with 3507 by 2480 dots, Mm(10) is 118 and Mm(5) is 59. The header then spans
    // 59 to 177 from the top, the body 236 to 2303 and the footer 2362 to 2421, which leaves 5 mm
    // between the bands.
    m_frameRect = rect(Mm(10), Mm(5), W - Mm(10), H - Mm(5));
    m_headerRect = rect(Mm(10), Mm(5), W - Mm(10), Mm(5) + Mm(10));
    m_bodyRect = rect(Mm(10), Mm(5) + Mm(10) + Mm(5), W - Mm(10), H - 3 * Mm(5));
    m_footerRect = rect(Mm(10), H - 2 * Mm(5), W - Mm(10), H - Mm(5));
    return 1;
}

// Rebuilds everything from the current scale and font kind, so it has to run again after either
// changes.
void CPrintReportView::CreateGDIObjects(int penWidth)
{
    DeleteGDIObjects();
    const double d = m_dotsPerMm;
    m_pens = std::make_unique<Pens>();
    auto pen = [](QColor colour, int width) {
        // Qt draws a pen of width 0 as a one-pixel line at any scale, so the width is held at 1 or
        // more. The half-millimetre pen would otherwise fall to 0 below 2 dots per millimetre.
        QPen result(colour, std::max(1, width), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        return result;
    };
    m_pens->frame = pen(Qt::black, penWidth);
    m_pens->heavy = pen(Qt::black, static_cast<int>(0.5 * d));
    m_pens->marker = pen(Qt::black, penWidth);
    m_pens->coarseGrid = pen(QColor(150, 150, 150), penWidth);
    m_pens->fineGrid = pen(QColor(200, 200, 200), penWidth);
    // Font kind 0 gives 3 mm labels and 4 mm box text, kind 1 gives 4 and 5 mm. Any other kind
    // uses penWidth as the height in millimetres for both.
    const double labelMm = m_fontKind == 0 ? 3 : m_fontKind == 1 ? 4 : penWidth;
    const double boxMm = m_fontKind == 0 ? 4 : m_fontKind == 1 ? 5 : penWidth;
    m_fonts = std::make_unique<Fonts>();
    m_fonts->title = MakeFont(static_cast<int>(7 * d), 700);
    m_fonts->footer = MakeFont(static_cast<int>(3 * d), 400, true);
    m_fonts->label = MakeFont(static_cast<int>(labelMm * d), 400);
    m_fonts->annotation = MakeFont(static_cast<int>(2 * d), 400);
    m_fonts->box = MakeFont(static_cast<int>(boxMm * d), 400);
    m_fonts->boxTitle = MakeFont(static_cast<int>(boxMm * d), 700);
}

void CPrintReportView::DeleteGDIObjects()
{
    m_pens.reset();
    m_fonts.reset();
}

// Draws either the title or a picture into the header band. The save and restore pair, here as in
// the other Print methods, keeps pen, font and background mode from carrying over to the next
// piece drawn.
void CPrintReportView::PrintHeader(QPainter* dc, CPrintInfo*)
{
    dc->save();
    dc->setPen(m_pens->heavy);
    dc->setFont(m_fonts->title);
    dc->setBackgroundMode(Qt::TransparentMode);
    const QRect& band = m_headerRect;
    // QRect::right() and bottom() name the last dot inside, so adding 1 gives back the exclusive
    // edge that CalcDimensions worked with. The other drawing methods do the same.
    const int right = band.right() + 1;
    const int bottom = band.bottom() + 1;
    auto lineAndName = [&] {
        dc->drawLine(band.left(), bottom, right, bottom);
        TextOut(dc, right - Width(dc, m_reportName), bottom - Height(dc), m_reportName);
    };
    if (!m_headerBitmapShown) {
        lineAndName();
        TextOut(dc, m_bodyRect.left(), bottom - Height(dc), m_title);
    } else {
        // An unknown resource or an unreadable file shows no picture.
        const QImage picture(m_headerBitmapFromResource
                                 ? QStringLiteral(":/bitmaps/%1.bmp").arg(m_headerBitmapResource)
                                 : m_headerBitmapFile);
        // A stretched picture takes the whole band and follows its proportions, so the line and
        // the report name are left out.
        if (m_headerBitmapStretched) {
            if (!picture.isNull())
                dc->drawImage(QRect(band.left(), band.top(), right - band.left(), bottom - band.top()), picture);
        } else {
            lineAndName();
            if (!picture.isNull() && picture.height() > 0) {
                const int height = bottom - band.top();
                const int width = (picture.width() / picture.height()) * height;
                if (width > 0)
                    dc->drawImage(QRect(band.left(), band.top(), width, height), picture);
            }
        }
    }
    dc->restore();
}

// Draws the paper, its frame and the captions. Scale 1 doubles the line distances along with the
// speed and gain in the default caption, so a coarse square means the same in both: 5 mm at 25
// mm/s and 10 mm at 50 mm/s are each 0.2 s, and 5 mm at 10 mm/mV and 10 mm at 20 mm/mV are each
// 0.5 mV.
void CPrintReportView::PrintGrid(QPainter* dc, CPrintInfo*, const QRect* area, unsigned int scale,
                                 const char* topLabel, const char* bottomLabel)
{
    dc->save();
    const double d = m_dotsPerMm;
    const double fine = scale == 1 ? 2 * d : d;
    const double coarse = scale == 1 ? 10 * d : 5 * d;
    const int left = area->left();
    const int top = area->top();
    const int right = area->right() + 1;
    const int bottom = area->bottom() + 1;
    const QRect paper(left, top, right - left, bottom - top);
    // Fine lines go first so that the darker coarse lines cover them where both fall together; the
    // frame then goes over both.
    if (m_fineGrid)
        DrawPaperLines(dc, paper, fine, fine, m_pens->fineGrid);
    if (m_coarseGrid)
        DrawPaperLines(dc, paper, coarse, coarse, m_pens->coarseGrid);
    dc->setPen(m_pens->frame);
    dc->drawLine(left, top, left, bottom);
    dc->drawLine(left, bottom, right, bottom);
    dc->drawLine(right, bottom, right, top);
    dc->drawLine(right, top, left, top);

    dc->setFont(m_fonts->label);
    dc->setBackgroundMode(Qt::TransparentMode);
    // Null selects the default caption for the scale, whereas an empty string prints none. A null
    // topLabel simply prints nothing.
    const QString bottomText = bottomLabel ? QString::fromUtf8(bottomLabel)
                               : scale == 1 ? QStringLiteral("50.0 mm/s 20.0 mm/mV ")
                                            : QStringLiteral("25.0 mm/s 10.0 mm/mV ");
    TextOut(dc, left + Mm(1), bottom - Mm(1) - Height(dc), bottomText);
    if (topLabel)
        TextOut(dc, left + Mm(1), top + Mm(1), QString::fromUtf8(topLabel));
    dc->restore();
}

// Draws a framed box with its title set into the top edge, then fits the lines inside by wrapping
// long values and shrinking the font. A tab divides a line into a caption and a value that starts
// one column further right. The caller's lines are not changed; wrapping works on a copy. A
// frameKind above 1 selects the heavy frame.
void CPrintReportView::PrintRoundRect(QPainter* dc, CPrintInfo*, const QRect* box, const QString& title,
                                      unsigned int frameKind, const QStringList& lines, int columns,
                                      int boldFirstLine, int centred)
{
    dc->save();
    const int left = box->left();
    const int top = box->top();
    const int right = box->right() + 1;
    const int bottom = box->bottom() + 1;
    const int width = right - left;
    const int height = bottom - top;
    dc->setPen(frameKind > 1 ? m_pens->heavy : m_pens->frame);
    dc->setBrush(Qt::NoBrush);
    dc->drawRoundedRect(QRect(left, top, width, height), (2 * height / 5) / 2.0, (2 * width / 16) / 2.0,
                        Qt::AbsoluteSize);

    dc->setFont(m_fonts->boxTitle);
    // Title and text share this indent of 2/21 of the width: 100 dots in a box 1050 wide.
    const int x0 = left + 2 * width / 21;
    const int h = Height(dc);
    const int titleWidth = Width(dc, title);
    // Wipes out the stretch of frame behind the title, with 2 mm to spare on either side. It has
    // to come after the frame and before the title.
    dc->fillRect(QRect(QPoint(x0 - Mm(2), top - h / 2), QPoint(x0 + titleWidth + Mm(2) - 1, top - h / 2 + h - 1)),
                 Qt::white);
    TextOut(dc, x0, top - h / 2, title);
    // Leaves just frame and title when there is no text, and keeps a column count of 0 from
    // reaching the division below. The restore must stay, to match the save above.
    if (lines.isEmpty() || columns <= 0) {
        dc->restore();
        return;
    }

    QFont font = m_fonts->box;
    dc->setFont(font);
    int y0 = top + Mm(3);
    const int columnWidth = (right - x0) / columns;
    QStringList shown;
    bool fitted = false;
    int c = 0;
    // Every pass starts again from the caller's lines, because a smaller font needs fewer breaks.
    // The first pass that shrinks nothing ends the loop. If 200 passes are not enough, fitted
    // stays false and the text is not centred.
    for (int pass = 0; pass < 200; ++pass) {
        shown = lines;
        // Values too wide for their column continue on a line of their own.
        for (int i = 0; i < shown.size(); ++i) {
            // Only the value after a tab is broken. A line without one can be made to fit only by
            // the smaller font.
            const int tab = shown[i].indexOf(QLatin1Char('\t'));
            if (tab < 0)
                continue;
            QString value = shown[i].mid(tab + 1);
            value.remove(QLatin1Char('\t'));
            // The room right of the first column: with 900 dots and 2 columns it is 900 - 450 =
            // 450. With 1 column it is 0, so no value is broken at all.
            const int limit = (right - x0) - columnWidth;
            if (Width(dc, value) < limit)
                continue;
            QString kept = value;
            while (!kept.isEmpty() && Width(dc, kept) >= limit)
                kept.chop(1);
            if (kept.isEmpty())
                continue; // not even one character fits: the font fitting below takes over
            const QString removed = value.mid(kept.size());
            shown[i] = shown[i].left(tab + 1) + kept;
            // The rest becomes a line with an empty caption, indented by three spaces. It is
            // inserted right after the current line, so the loop meets it next and can break it
            // again.
            shown.insert(i + 1, QStringLiteral("\t   ") + removed);
        }
        bool changed = false;
        // Takes off at least one pixel, then goes on until the text fits or the size reaches 90.
        // At 90 or below, each call takes off a single pixel, and further shrinking comes from the
        // passes that changed brings about.
        auto shrink = [&](const std::function<bool()>& tooBig) {
            int fontHeight = dc->font().pixelSize();
            do {
                font.setPixelSize(std::max(1, --fontHeight));
                dc->setFont(font);
                changed = true;
            } while (tooBig() && fontHeight > 90);
        };
        c = Height(dc);
        const int available = bottom - Mm(4) - top;
        // At 1 pixel there is nothing left to take off. Without the size test, changed would be
        // set again in each pass and the loop would run to its limit.
        if (c * shown.size() >= available && dc->font().pixelSize() > 1)
            shrink([&] { return Height(dc) * shown.size() >= available; });
        for (const QString& line : shown)
            if (Width(dc, line) >= right - x0 && dc->font().pixelSize() > 1)
                shrink([&] { return Width(dc, line) >= right - x0; });
        if (!changed) {
            fitted = true;
            break;
        }
    }
    c = Height(dc);
    // Moves the text down by half of the height left over: in a box 600 high, with 4 mm being 47
    // dots and five lines of 60, by (600 - 47 - 300) / 2 = 126 dots.
    if (centred && fitted)
        y0 += (bottom - top - Mm(4) - c * static_cast<int>(shown.size())) / 2;

    dc->setBackgroundMode(Qt::TransparentMode);
    // Both weights derive from the fitted font, so they keep the size found above.
    QFont bold = dc->font();
    bold.setWeight(QFont::Bold);
    QFont normal = dc->font();
    normal.setWeight(QFont::Normal);
    for (int i = 0; i < shown.size(); ++i) {
        if (boldFirstLine)
            dc->setFont(i == 0 ? bold : normal);
        const QString& line = shown[i];
        const int tab = line.indexOf(QLatin1Char('\t'));
        const int y = y0 + i * Height(dc);
        if (tab < 0) {
            TextOut(dc, x0, y, line);
            continue;
        }
        const QString caption = line.left(tab);
        QString value = line.mid(tab + 1);
        value.remove(QLatin1Char('\t'));
        TextOut(dc, x0, y, caption);
        // A caption wider than its column pushes the value to the right instead of running into
        // it.
        TextOut(dc, x0 + std::max(columnWidth, Width(dc, caption)), y, value);
    }
    dc->restore();
}

// Draws page number and print note, and as a side effect fills an empty title and an empty left
// text, which then stay in the view. The page total comes from info when there is one, otherwise
// from SetReportType's count.
void CPrintReportView::PrintFooter(QPainter* dc, CPrintInfo* info)
{
    dc->save();
    dc->setPen(m_pens->frame);
    dc->setFont(m_fonts->footer);
    const QRect& band = m_footerRect;
    const int right = band.right() + 1;
    dc->drawLine(band.left(), band.top(), right, band.top());
    dc->setBackgroundMode(Qt::TransparentMode);
    // The fallback is stored, so a text header drawn after this footer shows it too.
    if (m_title.isEmpty())
        m_title = QStringLiteral("Drovant");
    m_pageText = QStringLiteral("Page %1 of %2").arg(Page(info)).arg(info ? info->m_nMaxPage : m_pageCount);
    // Text given through SetFooterLeft is printed as it is, without time or application name. The
    // C locale gives English day and month names whatever the system's language.
    if (m_footerLeft.isEmpty()) {
        // Long date and time, as the report's readers know it: "Monday, December 14, 2026 13:05:09".
        // The first page's time stays for every later page and print until the view is reset.
        const QString now =
            QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("dddd, MMMM d, yyyy HH:mm:ss"));
        // The name follows the time directly, so any space or separator has to be part of the
        // name.
        m_footerLeft = QStringLiteral("Printed on ") + now + m_applicationName;
    }
    TextOut(dc, right - Width(dc, m_pageText), band.top(), m_pageText);
    TextOut(dc, band.left(), band.top(), m_footerLeft);
    dc->restore();
}

// Writes the stored text into the left half of area, and divides it between both halves only when
// it is too tall for one. Both columns use the same font size, which is lowered until the left
// part fits or the size reaches 90 pixels.
void CPrintReportView::Write2Columns(QPainter* dc, CPrintInfo*, QRect area)
{
    dc->save();
    QFont font = m_fonts->box;
    dc->setFont(font);
    const int mid = area.left() + area.width() / 2;
    const QRect leftRect(QPoint(area.left(), area.top()), QPoint(mid - 1, area.bottom()));
    const QRect rightRect(QPoint(mid, area.top()), area.bottomRight());
    QString leftText = m_twoColumnText;
    QString rightText;
    // No word wrap is asked for, so lines break only at newlines and the measured width can exceed
    // the column.
    auto measure = [&](const QString& text) {
        return Metrics(dc).boundingRect(leftRect, Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, text);
    };
    if (measure(leftText).height() > leftRect.height()) {
        int split = -1;
        // Looks backwards from the middle of the text, counted in characters, for a newline. With
        // 100 characters and newlines at 40 and 70 it splits at 40: the left part keeps that
        // newline and the right part starts at 41. If the first half has no newline, the whole
        // text goes to the right column.
        for (int i = leftText.size() / 2; i >= 1; --i)
            if (leftText[i] == QLatin1Char('\n')) {
                split = i;
                break;
            }
        rightText = split < 0 ? leftText : leftText.mid(split + 1);
        leftText = split < 0 ? QString() : leftText.left(split + 1);
    }
    // The same floor as the text boxes: a column that can never fit stops shrinking there.
    while ((measure(leftText).height() > leftRect.height() || measure(leftText).width() > leftRect.width()) &&
           font.pixelSize() > 90) {
        font.setPixelSize(font.pixelSize() - 1);
        dc->setFont(font);
    }
    dc->setBackgroundMode(Qt::TransparentMode);
    dc->drawText(leftRect, Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, leftText);
    dc->drawText(rightRect, Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, rightText);
    dc->restore();
}

// A carriage return ends a line and newlines are dropped, so "a\r\nb" gives two lines but "a\nb"
// gives the single line "ab". Empty lines in between are kept; a return at the very end adds no
// further line. Empty text gives an empty list, for which PrintRoundRect draws only frame and
// title.
QStringList CPrintReportView::TextLines(const QString& text)
{
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        if (c == QLatin1Char('\r')) {
            lines << current;
            current.clear();
        } else if (c != QLatin1Char('\n')) {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QStringList CPrintReportView::StudyLines() const
{
    return {QStringLiteral("Protocol ID: ") + FormatString(m_data[0], {}),
            QStringLiteral("Site ID: ") + FormatString(m_data[1], {})};
}

QStringList CPrintReportView::SubjectLines() const
{
    return {QStringLiteral("Subject ID: ") + FormatString(m_data[2], {}),
            QStringLiteral("Subject Name: ") + FormatString(m_data[3], {}),
            QStringLiteral("Date of Birth: ") + FormatString(m_data[4], {}),
            QStringLiteral("Age: ") + FormatString(m_data[5], {}),
            QStringLiteral("Gender: ") + FormatString(m_data[6], {})};
}

// The row of small boxes asks for the time point as a third line; the column layout does without
// it.
QStringList CPrintReportView::VisitLines(bool small) const
{
    QStringList lines{QStringLiteral("Visit Number: ") + FormatString(m_data[7], {}),
                      QStringLiteral("Date & Time: ") + FormatString(m_data[8], {})};
    if (small)
        lines << QStringLiteral("TimePoint: ") + FormatString(m_data[9], {});
    return lines;
}

QStringList CPrintReportView::MeasurementLines() const
{
    QStringList lines{QStringLiteral("HR: ") + FormatString(m_data[10], QStringLiteral("bpm")),
                      QStringLiteral("PR: ") + FormatString(m_data[11], QStringLiteral("ms")),
                      QStringLiteral("QRS: ") + FormatString(m_data[12], QStringLiteral("ms")),
                      QStringLiteral("QT: ") + FormatString(m_data[13], QStringLiteral("ms")),
                      QStringLiteral("QTcB / QTcF: ") + FormatString(m_data[16], QStringLiteral("ms"))};
    // The extra text is optional and is set off from the measurements by a blank line.
    if (!m_data[19].isEmpty())
        lines << QString() << FormatString(m_data[19], {});
    return lines;
}

// Each kind must read the positions that its SetCardiacData overload filled. A tab puts two values
// on one row, as in "RR : 800 ms" and "HR: 75 bpm" for kind 3. An unknown kind gives no lines.
QStringList CPrintReportView::CardiacLines() const
{
    const QString ms = QStringLiteral("ms");
    const QString bpm = QStringLiteral("bpm");
    switch (m_cardiacKind) {
    case 1:
        return {"HR: " + FormatString(m_data[10], bpm), "PR: " + FormatString(m_data[11], ms),
                "QRS: " + FormatString(m_data[12], ms), "QT/QTc: " + FormatString(m_data[17], ms),
                "P/QRS/T axis: " + FormatString(m_data[18], {})};
    case 2:
        return {"HR: " + FormatString(m_data[10], bpm), "PR: " + FormatString(m_data[11], ms),
                "QRS: " + FormatString(m_data[12], ms), "QTcB/QTcF: " + FormatString(m_data[17], ms)};
    case 3:
        return {"RR : " + FormatString(m_data[14], ms) + "\tHR: " + FormatString(m_data[10], bpm),
                "PR: " + FormatString(m_data[11], ms), "QRS: " + FormatString(m_data[12], ms),
                "QT: " + FormatString(m_data[13], ms), "QTcB/QTcF: " + FormatString(m_data[17], ms)};
    case 4:
        return {"HR: " + FormatString(m_data[10], bpm) + "\tPR: " + FormatString(m_data[11], ms),
                "QRS: " + FormatString(m_data[12], ms) + "\tPdur: " + FormatString(m_data[15], ms),
                "RR/PR: " + FormatString(m_data[14], ms), "QT/QTc: " + FormatString(m_data[17], ms),
                "P/R/T axis: " + FormatString(m_data[18], {})};
    default:
        return {};
    }
}

// Draws three or four equal boxes in a row, unless the page's notes kind is 1, which hands the
// area over to PrintCustomNotes.
void CPrintReportView::PrintSmallNotes(QPainter* dc, CPrintInfo* info, const QRect* area, int withMeasurements,
                                       int average)
{
    if (m_notesKind[Page(info) - 1] == 1) {
        PrintCustomNotes(dc, info, area);
        return;
    }
    const double d = m_dotsPerMm;
    const int L = area->left();
    const int R = area->right() + 1;
    const int T = area->top();
    const int B = area->bottom() + 1;
    // Box width in whole millimetres: the area less three gaps of 5 mm, divided by four. An area
    // 277 mm wide gives (277 - 15) / 4 = 65.5, cut to 65. Without measurements the fourth place
    // stays empty.
    const int c = static_cast<int>(((R - L) / d - 15) * 0.25);
    auto box = [&](int left) { return QRect(QPoint(left, T), QPoint(static_cast<int>(left + c * d) - 1, B - 1)); };
    QRect current = box(L);
    PrintRoundRect(dc, info, &current, QStringLiteral("Study Data"), 1, StudyLines(), 2, 0, 1);
    // Moves current on by one box and a 5 mm gap, so it has to be called exactly once between two
    // boxes.
    auto next = [&] { current = box(static_cast<int>(current.right() + 1 + 5 * d)); };
    next();
    PrintRoundRect(dc, info, &current, QStringLiteral("Subject Data"), 1, SubjectLines(), 2, 0, 1);
    next();
    PrintRoundRect(dc, info, &current, QStringLiteral("Visit Data"), 1, VisitLines(true), 2, 0, 1);
    if (withMeasurements) {
        next();
        PrintRoundRect(dc, info, &current,
                       average ? QStringLiteral("Average Measurements") : QStringLiteral("Global Measurements"), 1,
                       MeasurementLines(), 2, 0, 1);
    }
}

// Draws the two left-hand columns that both kinds of notes share and returns where the third may
// start. Columns are 65 mm wide with gaps of 5 mm, so that is 65 + 5 + 65 + 5 = 140 mm from the
// left edge of area.
int CPrintReportView::PrintNotesColumns(QPainter* dc, CPrintInfo* info, const QRect* area, bool withCardiac)
{
    const double d = m_dotsPerMm;
    const int L = area->left();
    const int T = area->top();
    const int B = area->bottom() + 1;
    // Ends the upper boxes a third of the way down: with T at 300 and B at 900 this is 900 - 400 =
    // 500. The lower boxes begin 5 mm below that.
    const int b1 = B + 2 * (T - B) / 3;
    auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    const int r1 = static_cast<int>(L + 65 * d);
    QRect box = rect(L, T, r1, b1);
    PrintRoundRect(dc, info, &box, QStringLiteral("Study Data"), 1, StudyLines(), 2, 0, 1);
    box = rect(L, static_cast<int>(b1 + 5 * d), r1, B);
    PrintRoundRect(dc, info, &box, QStringLiteral("Subject Data"), 1, SubjectLines(), 2, 0, 1);
    const int l2 = static_cast<int>(r1 + 5 * d);
    const int r2 = static_cast<int>(l2 + 65 * d);
    box = rect(l2, T, r2, b1);
    PrintRoundRect(dc, info, &box, QStringLiteral("Visit Data"), 1, VisitLines(false), 2, 0, 1);
    // The range test drops the whole box for a kind that CardiacLines has no lines for.
    if (withCardiac && m_cardiacKind >= 1 && m_cardiacKind <= 4) {
        box = rect(l2, static_cast<int>(b1 + 5 * d), r2, B);
        PrintRoundRect(dc, info, &box, QStringLiteral("Cardiac Data"), 1, CardiacLines(), 2, 0, 1);
    }
    return static_cast<int>(r2 + 5 * d);
}

void CPrintReportView::PrintNotes(QPainter* dc, CPrintInfo* info, const QRect* area, const QString& title)
{
    // The interpretation box takes whatever remains to the right of this edge, so area must be
    // clearly wider than the 140 mm used up by the two columns.
    const int left = PrintNotesColumns(dc, info, area, true);
    const QStringList lines = TextLines(m_interpretation);
    const QRect box(QPoint(left, area->top()), area->bottomRight());
    PrintRoundRect(dc, info, &box, title, 2, lines, std::max(1, static_cast<int>(lines.size())), 0, 1);
}

// Unlike PrintNotes, leaves out the cardiac box and gives the last box two columns, so tabbed
// values in the analysis text line up halfway across.
void CPrintReportView::PrintNotes2(QPainter* dc, CPrintInfo* info, const QRect* area)
{
    const int left = PrintNotesColumns(dc, info, area, false);
    const QRect box(QPoint(left, area->top()), area->bottomRight());
    PrintRoundRect(dc, info, &box, QStringLiteral("QT Correction Analysis"), 2, TextLines(m_qtcAnalysis), 2, 0, 1);
}

// Draws the boxes defined with SetCategory for the current page side by side, in the order they
// were added, with widths in proportion to their shares. A page without categories is left empty.
void CPrintReportView::PrintCustomNotes(QPainter* dc, CPrintInfo* info, const QRect* area)
{
    const int page = Page(info);
    // Points into m_categories so that shares can be written back. The pointers hold as long as no
    // category is added or removed during the drawing.
    std::vector<CUSTOM_NOTES*> categories;
    for (CUSTOM_NOTES& category : m_categories)
        if (category.n1 == page)
            categories.push_back(&category);
    if (categories.empty())
        return;
    const int n = std::max<int>(2, static_cast<int>(categories.size()));
    int sum = 0;
    for (CUSTOM_NOTES* category : categories) {
        // Three boxes without a share get 33 each. The result replaces the 0 for good, so a later
        // print uses it even if the page has gained categories since.
        if (category->n3 == 0)
            category->n3 = 100 / n;
        sum += category->n3;
    }
    // Keeps the division by sum below from meeting 0.
    if (sum <= 0)
        return;
    const double d = m_dotsPerMm;
    const int L = area->left();
    const int R = area->right() + 1;
    // Millimetres per unit of share, after setting aside 15 mm for gaps whatever the number of
    // boxes. Dividing by the actual sum means shares need not add up to 100: 277 mm with shares 50
    // and 50 gives 2.62 mm per unit, or 131 mm for each box.
    const double u = ((R - L) / d - 15) / sum;
    int left = L;
    int previousRight = L;
    for (std::size_t k = 0; k < categories.size(); ++k) {
        QStringList lines;
        // Category numbers in fields count from 1 within the page, hence k + 1. A field whose
        // number matches no category is not printed.
        for (const CUSTOM_NOTES& field : m_fields)
            if (field.n1 == page && field.n2 == static_cast<int>(k) + 1)
                lines << QString::fromStdString(field.text);
        if (k > 0)
            left = static_cast<int>(previousRight + 5 * d);
        const int right = static_cast<int>(left + d * u * categories[k]->n3);
        const QRect box(QPoint(left, area->top()), QPoint(right - 1, area->bottom()));
        PrintRoundRect(dc, info, &box, QString::fromStdString(categories[k]->text), 1, lines, 2, categories[k]->n4,
                       categories[k]->n5);
        previousRight = right;
    }
}

} // namespace ZEVO::Graphics
