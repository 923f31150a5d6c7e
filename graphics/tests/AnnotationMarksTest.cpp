#include "graphics/view/AnnotationMarks.h"

#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/PaintHelpers.h"
#include "graphics/tests/GuiTestSupport.h"
#include "graphics/view/CExternalView.h"
#include "graphics/view/ViewLayout.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;
using ZEVO::CLeadID;

namespace {

// One mark as a paint puts it down.
struct Mark {
    enum Kind { Line, Label, Rect, Polygon } kind;
    std::uint32_t colour;
    QPoint from, to;    // a line's ends, a label's start
    QString text;       // a label's
    QRect rectangle;    // shaded
    QPolygon polygon;   // shaded
};

Mark LineMark(int x1, int y1, int x2, int y2, std::uint32_t colour)
{
    return {Mark::Line, colour, QPoint(x1, y1), QPoint(x2, y2), {}, {}, {}};
}
Mark LabelMark(int x, int y, const char* text, std::uint32_t colour)
{
    return {Mark::Label, colour, QPoint(x, y), {}, QString::fromUtf8(text), {}, {}};
}
Mark RectMark(const QRect& rectangle, std::uint32_t colour)
{
    return {Mark::Rect, colour, {}, {}, {}, rectangle, {}};
}
Mark PolygonMark(const QPolygon& polygon, std::uint32_t colour)
{
    return {Mark::Polygon, colour, {}, {}, {}, {}, polygon};
}

// The plain drawing: every mark, first to last, each with its own pen.
void DrawEveryMark(QPainter& painter, const std::vector<Mark>& marks)
{
    for (const Mark& mark : marks) {
        painter.save();
        painter.setPen(MakePen(0, 1, mark.colour));
        switch (mark.kind) {
        case Mark::Line:
            painter.drawLine(mark.from, mark.to);
            break;
        case Mark::Label:
            painter.drawText(mark.from, mark.text);
            break;
        case Mark::Rect:
            ShadeRect(&painter, mark.rectangle, mark.colour);
            break;
        case Mark::Polygon:
            ShadeRgn(&painter, QRegion(mark.polygon), mark.colour);
            break;
        }
        painter.restore();
    }
}

// The marks handed over last to first and drawn; how many lines were kept.
std::size_t DrawKeptMarks(QPainter& painter, const std::vector<Mark>& marks, int fromX, int toX)
{
    AnnotationMarks kept(painter, fromX, toX);
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        switch (mark->kind) {
        case Mark::Line:
            kept.Line(mark->from, mark->to, mark->colour);
            break;
        case Mark::Label:
            kept.Label(mark->from, mark->text, mark->colour);
            break;
        case Mark::Rect:
            kept.Shade(mark->rectangle, mark->colour);
            break;
        case Mark::Polygon:
            kept.Shade(mark->polygon, mark->colour);
            break;
        }
    }
    kept.Draw(&painter);
    return kept.Lines();
}

// How a painter meets the marks: the picture's pixel ratio, a shift or scale, smoothing.
struct Setting {
    const char* name;
    double pixelRatio = 1.0;
    QTransform transform;
    bool smooth = false;
};

const std::vector<Setting>& Settings()
{
    static const std::vector<Setting> settings = {
        {"plain", 1.0, QTransform(), false},
        {"shifted by whole pixels", 1.0, QTransform::fromTranslate(3, -2), false},
        {"shifted by half a pixel", 1.0, QTransform::fromTranslate(0.5, 0.5), false},
        {"scaled", 1.0, QTransform::fromScale(1.5, 1.25), false},
        {"two pixels a point", 2.0, QTransform(), false},
        {"smoothed", 1.0, QTransform(), true},
    };
    return settings;
}

// The picture of the marks over a background of grey stripes, drawn by draw with the setting.
template <class Draw>
QImage Picture(const Setting& setting, QSize size, Draw draw, const QFont& font = MakeFont("Arial", -11))
{
    QImage image(size * setting.pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(setting.pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < size.height(); y += 4)
        painter.fillRect(0, y, size.width(), 1, QColor(200, 200, 200));
    painter.setFont(font);
    painter.setTransform(setting.transform);
    painter.setRenderHint(QPainter::Antialiasing, setting.smooth);
    draw(painter);
    return image;
}

// Marks the elimination must keep apart: lines of several colours put again and again on the same
// columns, with shading and labels between them; nested and crossing lines; labels and shades that
// later lines cover or nearly cover; marks beyond the searched columns.
std::vector<std::pair<const char*, std::vector<Mark>>> MarkCases()
{
    const std::uint32_t blue = 0xFF0000, red = 0x0000FF, green = 0x00FF00, grey = 0xA0A0A0, yellow = 0x00FFFF;
    std::vector<std::pair<const char*, std::vector<Mark>>> cases;
    {
        std::vector<Mark> marks;
        for (int k = 0; k < 60; ++k)
            marks.push_back(LineMark(10 + k % 3, 5, 10 + k % 3, 45, k % 2 ? blue : red));
        cases.emplace_back("colours take turns on the same columns", marks);
    }
    {
        std::vector<Mark> marks;
        for (int k = 0; k < 20; ++k) {
            marks.push_back(LineMark(12, 5, 12, 45, blue));
            marks.push_back(RectMark(QRect(8, 10, 10, 20), grey));
            marks.push_back(LabelMark(6, 40, "QRS", blue));
        }
        cases.emplace_back("shading and labels between the same line", marks);
    }
    {
        std::vector<Mark> marks;
        for (int k = 0; k < 12; ++k) {
            marks.push_back(RectMark(QRect(20, 10, 9, 30), yellow));
            marks.push_back(LabelMark(20, 30, "T", red));
        }
        cases.emplace_back("shading and labels on one spot, again and again", marks);
    }
    {
        std::vector<Mark> marks;
        marks.push_back(LabelMark(20, 30, "P", red));
        marks.push_back(RectMark(QRect(19, 12, 3, 20), grey));
        for (int x = 10; x < 40; ++x)
            marks.push_back(LineMark(x, 0, x, 49, blue));
        marks.push_back(LabelMark(24, 48, "Tpeak", green)); // reaches past the lines' ends
        for (int x = 10; x < 40; ++x)
            marks.push_back(LineMark(x, 49, x, 0, green)); // the same columns, drawn upwards
        cases.emplace_back("a label and a shade that later lines cover", marks);
    }
    for (const int inset : {0, 1}) {
        // Later lines over the label's bounding box, or all of it but its edge: its smoothed
        // edges may reach a pixel beyond the box.
        std::vector<Mark> marks;
        const QPoint at(14, 30);
        const QRect box = QFontMetrics(MakeFont("Arial", -11)).boundingRect(QStringLiteral("QRS")).translated(at);
        marks.push_back(LabelMark(at.x(), at.y(), "QRS", red));
        for (int x = box.left() + inset; x <= box.right() - inset; ++x)
            marks.push_back(LineMark(x, box.top() + inset, x, box.bottom() - inset, blue));
        cases.emplace_back(inset ? "lines over a label but its edge" : "lines over a label's bounding box", marks);
    }
    {
        std::vector<Mark> marks;
        for (int k = 0; k < 30; ++k) {
            const int middle = 25 + (k * 7) % 11 - 5;
            marks.push_back(LineMark(15, middle - 3 - k % 4, 15, middle + 3 + k % 5, k % 3 ? blue : red));
            marks.push_back(LineMark(16, middle, 16, middle, green)); // a dot
        }
        cases.emplace_back("lines of one column that nest and overlap", marks);
    }
    {
        std::vector<Mark> marks;
        for (int k = 0; k < 15; ++k) {
            marks.push_back(LineMark(5, 10 + k, 40, 10 + k, k % 2 ? green : blue));
            marks.push_back(LineMark(5, 40, 40, 10 + 2 * k, red));
            marks.push_back(LineMark(5 + k, 45, 5 + k, 20, blue));
            marks.push_back(PolygonMark(QPolygon({QPoint(5, 35), QPoint(40, 5 + k), QPoint(40, 15 + k), QPoint(5, 45)}),
                                        red));
        }
        cases.emplace_back("level lines, tangents and their shaded bands", marks);
    }
    {
        std::vector<Mark> marks;
        for (int k = 0; k < 10; ++k) {
            marks.push_back(LineMark(-3, 5, -3, 45, blue));
            marks.push_back(LineMark(0, 5, 0, 45, k % 2 ? blue : red));
            marks.push_back(LineMark(49, 5, 49, 45, red));
            marks.push_back(LineMark(55, 5, 55, 45, green));
            marks.push_back(RectMark(QRect(-5, 20, 8, 5), grey));
            marks.push_back(RectMark(QRect(46, 20, 8, 5), grey));
        }
        cases.emplace_back("marks at and beyond the searched columns", marks);
    }
    return cases;
}

TEST(AnnotationMarks, DrawsThePictureOfEveryMarkInOrder)
{
    App();
    const QSize size(50, 50);
    for (const auto& [name, marks] : MarkCases())
        for (const Setting& setting : Settings()) {
            SCOPED_TRACE(std::string(name) + ", " + setting.name);
            const QImage every = Picture(setting, size, [&](QPainter& painter) { DrawEveryMark(painter, marks); });
            const QImage kept = Picture(setting, size, [&](QPainter& painter) { DrawKeptMarks(painter, marks, 0, 49); });
            ASSERT_EQ(kept, every);
        }
}

// Random marks crowded onto a few columns: the kinds, colours and places of a paint of a long
// recording, in every order.
TEST(AnnotationMarks, DrawsThePictureOfEveryMarkForCrowdedRandomMarks)
{
    App();
    const QSize size(40, 30);
    const std::uint32_t colours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xA0A0A0, 0x000000};
    const char* labels[] = {"P", "QRS", "T", "N"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        std::vector<Mark> marks;
        const int count = pick(5, 300);
        for (int k = 0; k < count; ++k) {
            const std::uint32_t colour = colours[pick(0, 4)];
            const int x = pick(0, 3) * 9 + pick(0, 1), top = pick(-2, 12), bottom = top + pick(0, 25);
            switch (pick(0, 9)) {
            case 0:
                marks.push_back(LabelMark(x - 4, bottom, labels[pick(0, 3)], colour));
                break;
            case 1:
                marks.push_back(RectMark(QRect(QPoint(x + 1, top), QPoint(x + pick(-2, 10), bottom)), colour));
                break;
            case 2:
                marks.push_back(LineMark(x - 5, top, x + 5, pick(0, 1) ? top : bottom, colour));
                break;
            default:
                marks.push_back(pick(0, 1) ? LineMark(x, top, x, bottom, colour) : LineMark(x, bottom, x, top, colour));
            }
        }
        for (const Setting& setting : Settings()) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + setting.name);
            const QImage every = Picture(setting, size, [&](QPainter& painter) { DrawEveryMark(painter, marks); });
            const QImage kept = Picture(setting, size, [&](QPainter& painter) { DrawKeptMarks(painter, marks, 0, 39); });
            ASSERT_EQ(kept, every);
        }
    }
}

// Labels whose ink reaches beyond the font's bounding box of their text: combining marks, which
// give a box no width of their own ("Pé" decomposed has a box of width 0 there), above, below and
// stacked, and a character that leans out of its box. Later lines cover the label's bounding box
// and 2 pixels around it, in fonts of several sizes and kinds.
TEST(AnnotationMarks, LeavesOutALabelOnlyWhereItsInkIsCovered)
{
    App();
    const char* labels[] = {
        "P\u0065\u0301", // Pé decomposed
        "\u0065\u0301",
        "QRS\u0301",
        "T\u0303\u0331",      // a tilde above and a line below
        "N\u0308\u0304\u0301", // three marks stacked
        "f",
    };
    const QFont fonts[] = {MakeFont("Arial", -11), MakeFont("Arial", -16), MakeFont("Arial", -11, 700, true),
                           MakeFont("Courier New", -13), MakeFont("Times New Roman", -14), MakeFont("Arial", -24)};
    const QSize size(70, 70);
    const QPoint at(20, 40);
    for (const char* label : labels)
        for (const QFont& font : fonts) {
            const QString text = QString::fromUtf8(label);
            const QRect box = QFontMetrics(font).boundingRect(text).translated(at).adjusted(-2, -2, 2, 2);
            std::vector<Mark> marks{LabelMark(at.x(), at.y(), label, 0x0000FF)};
            for (int x = box.left(); x <= box.right(); ++x)
                marks.push_back(LineMark(x, box.top(), x, box.bottom(), 0xFF0000));
            for (const Setting& setting : Settings()) {
                SCOPED_TRACE(QStringLiteral("%1 in %2 %3 px, %4")
                                 .arg(text, font.family())
                                 .arg(font.pixelSize())
                                 .arg(QString::fromUtf8(setting.name))
                                 .toStdString());
                const QImage every =
                    Picture(setting, size, [&](QPainter& painter) { DrawEveryMark(painter, marks); }, font);
                const QImage kept =
                    Picture(setting, size, [&](QPainter& painter) { DrawKeptMarks(painter, marks, 0, 69); }, font);
                EXPECT_EQ(kept, every);
            }
        }
}

// A line put down again and again on one column is drawn once, whatever was between; lines that
// smoothing blends are all drawn.
TEST(AnnotationMarks, KeepsOneLineOfAColumnWherePixelsAreOpaque)
{
    App();
    std::vector<Mark> marks;
    for (int k = 0; k < 500; ++k) {
        marks.push_back(LineMark(7, 2, 7, 40, k % 2 ? 0xFF0000 : 0x0000FF));
        marks.push_back(RectMark(QRect(3, 5, 9, 9), 0xA0A0A0));
    }
    for (const Setting& setting : Settings()) {
        SCOPED_TRACE(setting.name);
        std::size_t lines = 0;
        Picture(setting, QSize(20, 50), [&](QPainter& painter) { lines = DrawKeptMarks(painter, marks, 0, 19); });
        EXPECT_EQ(lines, setting.smooth ? 500u : 1u);
    }
}

// The view: a recording of lead II of some minutes at 50 Hz, with what a Holter day's file holds
// on each beat crowded onto the columns of the whole recording on one screen: P, QRS and T waves
// of no particular lead under a beat, a beat mark on the lead at its R peak (labelled), and now
// and then an amplitude, a tangent and a level of the lead; one beat selected.
struct CrowdedView {
    std::unique_ptr<ZEVO::CECG> ecg = std::make_unique<ZEVO::CECG>();
    std::unique_ptr<CExternalView> view = std::make_unique<CExternalView>();
    ZEVO::CECGAnnotationSet* set = nullptr;

    // dayWaves: only the waves under the beats, as a day's file holds them.
    CrowdedView(double seconds, double beatsPerSecond, bool dayWaves = false)
    {
        ZEVO::Tools::SynthOptions options;
        options.sampleRate = 50;
        options.seconds = seconds;
        ecg->AddChannel(CLeadID(ZEVO::LeadSpecification::II, ""), 400, 50, 0)->m_samples =
            ZEVO::Tools::SynthesizeLeads(options)[1];
        set = ecg->AddAnnotationSet();
        using namespace ZEVO::AnnotationMode;
        int k = 0;
        for (double peak = 0.4; peak + 0.45 < seconds; peak += 1.0 / beatsPerSecond, ++k) {
            const auto beat = set->insert(set->end(), std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(BEAT, "N")));
            for (const auto& [label, onset, offset] : {std::tuple{"P", -0.2, -0.1}, std::tuple{"QRS", -0.05, 0.05},
                                                       std::tuple{"T", 0.07, 0.42}}) {
                auto wave = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(WAVE, label));
                wave->x1 = static_cast<float>((peak + onset) * 50);
                wave->x2 = static_cast<float>((peak + offset) * 50);
                set->append_child(beat, wave);
            }
            if (dayWaves)
                continue;
            const auto add = [&](ZEVO::AnnotationMode::ANNOTATION_MODE mode, const char* label, float x1, float x2, float y1,
                                 float y2) {
                auto mark = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(mode, label));
                mark->SetLead(CLeadID(ZEVO::LeadSpecification::II, ""));
                std::tie(mark->x1, mark->x2, mark->y1, mark->y2) = std::tuple{x1, x2, y1, y2};
                set->insert(set->end(), mark);
            };
            const auto at = static_cast<float>(peak * 50);
            add(MARKERS, "R", at, ZEVO::CECGAnnotation::NotSet, 0.0f, 0.0f);
            if (k % 7 == 0)
                add(AMPLITUDE, "amp", at, at + 2.0f, 300.0f, -100.0f);
            if (k % 11 == 0)
                add(TANGENT, "tan", at, at + 30.0f, 200.0f, -50.0f);
            if (k % 13 == 0)
                add(LEVEL, "lev", at, at + 20.0f, -80.0f, -80.0f);
        }
        view->AnnOptions.at(MARKERS).DisplayLabel = true;
        view->AnnOptions.at(TANGENT).DisplayLabel = true;
        view->AnnOptions.at(WAVE).DisplayLabel = true;
        // One column without labels inside: the marks of no lead are the last thing drawn there.
        view->DisplayOptionsRhythm.Settings &= ~CViewOptions::PULSE_INTO_ECG;
        view->DisplayOptionsRhythm.LeadPerColumn = 1;
        view->DisplayOptionsRhythm.SecondsPerLead = static_cast<float>(seconds);
        view->resize(700, 400);
        view->show();
        view->Display(ecg.get(), true);
        auto selected = set->begin();
        for (int step = 0; step < 5; ++step)
            ++selected;
        view->Display(set, selected->get()); // a beat and its waves selected
        QApplication::processEvents();
        // The summaries come from a worker; they change nothing drawn, but wait for them so that
        // every picture here is made alike.
        QElapsedTimer waited;
        waited.start();
        while (view->Summaries().size() < 1 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    CInternalView& Column() const { return *view->Panel(COLUMN_1); }
};

bool IsSet(float time)
{
    return time > FLT_MIN;
}

// The plain reading of how a panel draws the annotations of lead into band: every entry of the
// view's map in its order, each mark drawn as it is worked out.
void DrawEveryAnnotation(QPainter& dc, const CExternalView& view, const CInternalView& panel, const QRect& band,
                         const CLeadID& lead)
{
    using namespace ZEVO::AnnotationMode;
    const bool isGlobal = lead.m_code == ZEVO::LeadSpecification::LEAD_NOT_PRESENT;
    const ZEVO::CDataChannel<short>* channel = isGlobal ? nullptr : view.ECG->FindChannel(lead);
    const ZEVO::CDataChannel<short>* first = view.ECG->FindChannel(panel.Leads.front());
    const double ps = panel.PSratio(isGlobal ? first : channel), pu = panel.PUratio(isGlobal ? first : channel);
    const int middle = band.top() + band.height() / 2;
    const int h = isGlobal ? band.height() / 2 : band.height() / 4;
    const QFontMetrics metrics(dc.font());
    for (const auto& [annotation, options] : view.AnnotationOptions) {
        if (options.State == 0 || annotation->m_lead.m_code != lead.m_code)
            continue;
        dc.save();
        dc.setPen(MakePen(0, 1, options.CaliperColor));
        const bool onset = IsSet(annotation->x1), offset = IsSet(annotation->x2);
        const ANNOTATION_MODE mode = annotation->m_id.m_mode;
        const QString label = QString::fromStdString(annotation->m_id.m_label);
        const auto yAt = [&](float time) {
            const double rounded = std::floor(static_cast<double>(time) + 0.5);
            if (!channel || rounded >= static_cast<double>(channel->m_samples.size()))
                return middle;
            return static_cast<int>(middle - pu * channel->m_samples[static_cast<std::size_t>(rounded)]);
        };
        QRect highlight, region;
        QPolygon band5;
        if (mode == WAVE || mode == BEAT || mode == MARKERS) {
            const auto xAt = [&](float time) { return static_cast<int>(band.left() + ps * time); };
            const int x1 = onset ? xAt(annotation->x1) : 0, y1 = onset ? yAt(annotation->x1) : middle;
            const int x2 = offset ? xAt(annotation->x2) : 0, y2 = offset ? yAt(annotation->x2) : middle;
            if (onset && options.DisplayCaliper)
                dc.drawLine(x1, y1 - h, x1, y1 + h);
            if (offset && options.DisplayCaliper)
                dc.drawLine(x2, y2 - h, x2, y2 + h);
            if (onset != offset) {
                const int x = onset ? x1 : x2, y = onset ? y1 : y2;
                highlight = QRect(QPoint(x - 5, band.top()), QPoint(x + 5, band.bottom()));
                if (options.DisplayLabel)
                    dc.drawText(x - metrics.horizontalAdvance(label) / 2,
                                std::max(y - metrics.height() - h, band.top()) + metrics.ascent(), label);
            } else if (onset) {
                highlight = QRect(QPoint(x1 + 1, band.top()), QPoint(x2 - 1, band.bottom()));
                region = QRect(QPoint(x1 + 1, std::min(y1, y2) - h), QPoint(x2 - 1, std::max(y1, y2) + h - 1));
                if (options.DisplayLabel)
                    dc.drawText((x1 + x2) / 2 - metrics.horizontalAdvance(label) / 2,
                                std::min(std::max(y1, y2) + h, band.bottom() - metrics.height()) + metrics.ascent(), label);
            }
        } else if (mode == AMPLITUDE && onset && offset && channel) {
            const double f = ps * (channel->m_sampleRate / 10.0);
            QRect marks;
            for (const auto& [time, value] : {std::pair{annotation->x1, annotation->y1}, std::pair{annotation->x2, annotation->y2}}) {
                const int x0 = static_cast<int>(band.left() + ps * time - f), x1 = static_cast<int>(x0 + 2 * f);
                const int y = static_cast<int>(middle - pu * value);
                if (options.DisplayCaliper)
                    dc.drawLine(x0, y, x1, y);
                marks = marks.united(QRect(QPoint(x0, y), QPoint(x1, y)));
            }
            highlight = region = marks;
        } else if ((mode == TANGENT || mode == LEVEL) && onset && offset && channel) {
            const QPoint p1(static_cast<int>(band.left() + ps * annotation->x1), static_cast<int>(middle - pu * annotation->y1));
            const QPoint p2(static_cast<int>(band.left() + ps * annotation->x2), static_cast<int>(middle - pu * annotation->y2));
            if (options.DisplayCaliper)
                dc.drawLine(p1, p2);
            const double dx = p2.x() - p1.x();
            const QPoint side = dx != 0.0 && std::abs((p2.y() - p1.y()) / dx) < 0.1 ? QPoint(0, 5) : QPoint(5, 0);
            band5 << p1 - side << p2 - side << p2 + side << p1 + side;
            if (options.DisplayLabel)
                dc.drawText((p1.x() + p2.x()) / 2 - metrics.horizontalAdvance(label) / 2,
                            (annotation->y1 >= 0 ? p1.y() - metrics.height() : p1.y()) + metrics.ascent(), label);
        }
        if (options.State == 1) {
            if (!band5.isEmpty())
                ShadeRgn(&dc, QRegion(band5), view.SelectedAnnotation.RegionColor);
            else if (!highlight.isEmpty())
                ShadeRect(&dc, highlight, view.SelectedAnnotation.RegionColor);
        } else if (options.DisplayRegion && mode != TANGENT && mode != LEVEL && region.isValid() && !region.isEmpty()) {
            ShadeRect(&dc, region, options.RegionColor);
        }
        dc.restore();
    }
}

// The column as it is drawn with every mark: without annotations, then the lead's marks over its
// band and those of no lead over the whole content, as the one lead's column draws them.
QImage EveryMarkPicture(CrowdedView& shown)
{
    CExternalView& view = *shown.view;
    CInternalView& panel = shown.Column();
    view.DisplayOptions.ShowAnnotations = false;
    QImage picture = panel.grab().toImage();
    view.DisplayOptions.ShowAnnotations = true;
    QPainter painter(&picture);
    painter.setFont(MakeFont("Arial", -11));
    // The column's own bars (those of the view move them).
    const int h = view.findChild<QScrollBar*>(QStringLiteral("32789"))->value();
    const int v = view.findChild<QScrollBar*>(QStringLiteral("32788"))->value();
    const QRect content = QRect(QPoint(), view.ContentSize).translated(-h, -v);
    const std::vector<LeadBand> bands = LeadBands(view.DisplayOptions, panel.height(), content, 1);
    DrawEveryAnnotation(painter, view, panel, bands[0].band, panel.Leads[0]);
    if (view.DisplayOptions.GblAnnOnSupImpOFF)
        DrawEveryAnnotation(painter, view, panel, content, CLeadID());
    return picture;
}

// The whole recording on one screen, and closer views scrolled along it, look as drawing every
// mark makes them look, pixel for pixel: with the marks of no lead over all (on the whole
// recording, their lines fill every column) and without them, the lead's marks last.
TEST(AnnotationMarks, ViewDrawsTheCrowdedRecordingAsEveryMarkDoes)
{
    App();
    CrowdedView shown(1200.0, 1.3);
    CExternalView& view = *shown.view;
    ASSERT_GT(view.AnnotationOptions.size(), 6000u);
    CInternalView& panel = shown.Column();
    ASSERT_EQ(panel.Leads.size(), 1u);
    for (const bool global : {true, false})
        for (const float seconds : {1200.0f, 300.0f, 20.0f}) {
            SCOPED_TRACE(std::string(global ? "with" : "without") + " the marks of no lead, " +
                         std::to_string(seconds) + " s");
            view.DisplayOptions.GblAnnOnSupImpOFF = global;
            view.DisplayOptions.SecondsPerLead = seconds;
            view.UpdateView(0);
            view.grab(); // lays the panels out for the seconds
            auto* bar = view.findChild<QScrollBar*>(QStringLiteral("32799"));
            for (const int scroll : {0, 2345}) {
                if (scroll > 0 && (!bar->isVisible() || bar->maximum() < scroll))
                    continue;
                if (bar->isVisible())
                    bar->setValue(scroll);
                const QImage drawn = panel.grab().toImage();
                const QImage every = EveryMarkPicture(shown);
                if (seconds == 1200.0f)
                    SaveImage(drawn, global ? "ecg_view_crowded_annotations_whole_recording.png"
                                            : "ecg_view_crowded_lead_annotations_whole_recording.png");
                ASSERT_EQ(drawn, every) << "scrolled by " << scroll;
            }
        }
}

// The lines a paint of the whole recording with a day's kind of annotations draws follow the
// screen's columns: one a column, however many wave boundaries fall on it.
TEST(AnnotationMarks, ViewDrawsLinesByColumnsNotByMarks)
{
    App();
    std::vector<std::size_t> lines;
    for (const double beatsPerSecond : {1.0, 4.0}) {
        SCOPED_TRACE(beatsPerSecond);
        CrowdedView shown(1200.0, beatsPerSecond, true);
        ASSERT_GT(shown.view->AnnotationOptions.size(), 4 * 1000 * beatsPerSecond);
        CInternalView& panel = shown.Column();
        shown.view->grab();
        panel.grab();
        lines.push_back(panel.MarkLines());
        EXPECT_GT(panel.MarkLines(), static_cast<std::size_t>(panel.width() / 2));
        EXPECT_LE(panel.MarkLines(), static_cast<std::size_t>(panel.width() + 2));
    }
    EXPECT_LE(lines[1], lines[0] + 2);
}

} // namespace
