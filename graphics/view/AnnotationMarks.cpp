#include "graphics/view/AnnotationMarks.h"

#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/PaintHelpers.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace ZEVO::Graphics {

namespace {

// A transform that moves by whole pixels and does nothing else.
bool WholePixelShift(const QTransform& transform)
{
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::trunc(transform.dx()) &&
           transform.dy() == std::trunc(transform.dy());
}

// Whether the raster engine puts down a one-pixel line from (x, a) to (x, b) as exactly the pixels
// of column x from row a to row b, either way round, as it does (its arithmetic is the same
// wherever the line lies): looked at once, on lines of every length up to 40 pixels.
bool VerticalLinesAreExact()
{
    static const bool exact = [] {
        constexpr int Size = 48;
        QImage image(3, Size, QImage::Format_RGB32);
        for (int length = 0; length < 40; ++length)
            for (const bool upwards : {false, true}) {
                image.fill(Qt::white);
                {
                    QPainter painter(&image);
                    painter.setPen(MakePen(0, 1, 0));
                    const int a = 3, b = 3 + length;
                    painter.drawLine(1, upwards ? b : a, 1, upwards ? a : b);
                }
                for (int y = 0; y < Size; ++y)
                    for (int x = 0; x < 3; ++x)
                        if ((image.pixel(x, y) != qRgb(255, 255, 255)) != (x == 1 && y >= 3 && y <= 3 + length))
                            return false;
            }
        return true;
    }();
    return exact;
}

} // namespace

std::size_t AnnotationMarks::LineHash::operator()(const LineEnds& line) const
{
    std::size_t hash = 0;
    for (const int value : {line.from.x(), line.from.y(), line.to.x(), line.to.y()})
        hash = hash * 1000003u ^ std::hash<int>()(value);
    return hash;
}

AnnotationMarks::AnnotationMarks(const QPainter& dc, int fromX, int toX)
    : m_fromX(fromX)
{
    const QPaintEngine* engine = dc.paintEngine();
    m_exact = dc.isActive() && engine && engine->type() == QPaintEngine::Raster &&
              !dc.testRenderHint(QPainter::Antialiasing) && dc.compositionMode() == QPainter::CompositionMode_SourceOver &&
              dc.opacity() == 1.0;
    const QPaintDevice* device = dc.device();
    const QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    m_aligned = m_exact && device && target && device->devicePixelRatio() == 1.0 && target->devicePixelRatio() == 1.0 &&
                WholePixelShift(dc.combinedTransform()) && WholePixelShift(dc.deviceTransform());
    if (m_aligned) {
        m_metrics.emplace(dc.fontMetrics());
        m_font = dc.font();
        m_hints = dc.renderHints();
        // A font sized in points takes as many pixels as the device's resolution gives it.
        m_dotsPerMeterX = qRound(device->logicalDpiX() / 0.0254);
        m_dotsPerMeterY = qRound(device->logicalDpiY() / 0.0254);
        m_lineMargin = VerticalLinesAreExact() ? 0 : 1;
    }
    if (m_exact && toX >= fromX)
        m_columnCount = static_cast<std::size_t>(toX - fromX) + 1;
}

AnnotationMarks::Column* AnnotationMarks::ColumnAt(int x)
{
    const long long at = static_cast<long long>(x) - m_fromX;
    if (at < 0 || at >= static_cast<long long>(m_columnCount))
        return nullptr;
    if (m_columns.empty()) // made with the first mark: most leads of most paints have none
        m_columns.resize(m_columnCount);
    return &m_columns[static_cast<std::size_t>(at)];
}

bool AnnotationMarks::Covered(const QRect& rectangle)
{
    if (!m_aligned || rectangle.isEmpty())
        return false;
    for (int x = rectangle.left(); x <= rectangle.right(); ++x) {
        const Column* column = ColumnAt(x);
        if (!column || column->coveredTop > rectangle.top() || column->coveredBottom < rectangle.bottom())
            return false;
    }
    return true;
}

void AnnotationMarks::Cover(int x, int top, int bottom)
{
    Column* column = ColumnAt(x);
    if (!column || top > bottom)
        return;
    int& coveredTop = column->coveredTop;
    int& coveredBottom = column->coveredBottom;
    if (coveredTop > coveredBottom) {
        coveredTop = top;
        coveredBottom = bottom;
    } else if (top <= coveredBottom + 1 && bottom >= coveredTop - 1) {
        coveredTop = std::min(coveredTop, top);
        coveredBottom = std::max(coveredBottom, bottom);
    } else if (bottom - top > coveredBottom - coveredTop) {
        // One run of rows is kept a column: the longer one.
        coveredTop = top;
        coveredBottom = bottom;
    }
}

std::optional<QRect> AnnotationMarks::InkOf(const QString& text) const
{
    // Looked at once for each font, hints, resolution and text on the thread that paints: a paint
    // meets the same few labels on every lead.
    thread_local std::unordered_map<QString, std::optional<QRect>> inks;
    const QString key = m_font.key() + QChar(0) + QString::number(m_hints.toInt()) + QChar(0) +
                        QString::number(m_dotsPerMeterX) + QChar(0) + QString::number(m_dotsPerMeterY) + QChar(0) + text;
    if (const auto found = inks.find(key); found != inks.end())
        return found->second;
    if (inks.size() >= 4096) // labels are a few kinds; a file that names each otherwise is not kept
        inks.clear();
    std::optional<QRect>& ink = inks[key];
    // The text is drawn alone with its baseline starting at origin on a scratch image, with room on
    // every side of the font's box of it for the font's widest and tallest glyphs twice (combining
    // marks stack above and below): the pixels its drawing touched are its ink. The painter draws
    // it at a whole-pixel shift of that, where its glyphs are put down alike.
    const QFontMetrics& metrics = *m_metrics;
    const QRect box = metrics.boundingRect(text);
    const long long room = 2LL * (metrics.height() + metrics.maxWidth()) + 4;
    const QPoint origin(static_cast<int>(room) - std::min(box.left(), 0), static_cast<int>(room) - std::min(box.top(), 0));
    const long long width = origin.x() + std::max(box.right(), 0) + room;
    const long long height = origin.y() + std::max(box.bottom(), 0) + room;
    if (width <= 0 || height <= 0 || width * height > (16LL << 20))
        return ink;
    QImage scratch(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return ink;
    scratch.setDotsPerMeterX(m_dotsPerMeterX);
    scratch.setDotsPerMeterY(m_dotsPerMeterY);
    scratch.fill(Qt::transparent);
    {
        QPainter painter(&scratch);
        painter.setRenderHints(m_hints);
        painter.setFont(m_font);
        painter.setPen(MakePen(0, 1, 0));
        painter.drawText(origin, text);
    }
    int left = scratch.width(), right = -1, top = scratch.height(), bottom = -1;
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // No ink, or ink that may go on past the scratch, is not told.
    if (right >= 0 && left > 0 && top > 0 && right < scratch.width() - 1 && bottom < scratch.height() - 1)
        ink = QRect(QPoint(left, top), QPoint(right, bottom)).translated(-origin);
    return ink;
}

void AnnotationMarks::Line(QPoint from, QPoint to, std::uint32_t colour)
{
    if (m_exact) {
        const bool vertical = from.x() == to.x();
        Column* column = vertical ? ColumnAt(from.x()) : nullptr;
        if (column && column->hasLine && column->lineFrom == from.y() && column->lineTo == to.y())
            return;
        const int top = std::min(from.y(), to.y()), bottom = std::max(from.y(), to.y());
        const QRect reach = vertical ? QRect(QPoint(from.x(), top - m_lineMargin), QPoint(from.x(), bottom + m_lineMargin))
                                     : QRect(from, to).normalized().adjusted(-1, -1, 1, 1);
        if (Covered(reach))
            return;
        if (!m_keptLines.insert({from, to}).second)
            return;
        if (column) {
            column->hasLine = true;
            column->lineFrom = from.y();
            column->lineTo = to.y();
            if (m_aligned)
                Cover(from.x(), top + m_lineMargin, bottom - m_lineMargin);
        }
    }
    m_kept.push_back({Kind::Line, colour, from, to, 0, QRect()});
    ++m_lines;
}

void AnnotationMarks::Label(QPoint at, const QString& text, std::uint32_t colour)
{
    if (m_metrics) {
        const std::optional<QRect> ink = InkOf(text);
        if (ink && Covered(ink->translated(at).adjusted(-2, -2, 2, 2)))
            return;
    }
    m_texts.push_back(text);
    m_kept.push_back({Kind::Label, colour, at, at, m_texts.size() - 1, QRect()});
}

void AnnotationMarks::Shade(const QRect& rectangle, std::uint32_t colour)
{
    const QRect normalized = rectangle.normalized();
    if (normalized.isEmpty() || Covered(normalized))
        return;
    m_kept.push_back({Kind::ShadeRect, colour, QPoint(), QPoint(), 0, normalized});
}

void AnnotationMarks::Shade(const QPolygon& polygon, std::uint32_t colour)
{
    if (polygon.isEmpty() || Covered(QRegion(polygon).boundingRect()))
        return;
    m_polygons.push_back(polygon);
    m_kept.push_back({Kind::ShadePolygon, colour, QPoint(), QPoint(), m_polygons.size() - 1, QRect()});
}

void AnnotationMarks::Draw(QPainter* dc) const
{
    if (!dc || m_kept.empty())
        return;
    dc->save();
    bool penSet = false;
    std::uint32_t penColour = 0;
    const auto pen = [&](std::uint32_t colour) {
        if (!penSet || penColour != colour) {
            dc->setPen(MakePen(0, 1, colour));
            penSet = true;
            penColour = colour;
        }
    };
    for (auto mark = m_kept.rbegin(); mark != m_kept.rend(); ++mark) {
        switch (mark->kind) {
        case Kind::Line:
            pen(mark->colour);
            dc->drawLine(mark->from, mark->to);
            break;
        case Kind::Label:
            pen(mark->colour);
            dc->drawText(mark->from, m_texts[mark->item]);
            break;
        case Kind::ShadeRect:
            ShadeRect(dc, mark->rectangle, mark->colour);
            break;
        case Kind::ShadePolygon:
            ShadeRgn(dc, QRegion(m_polygons[mark->item]), mark->colour);
            break;
        }
    }
    dc->restore();
}

} // namespace ZEVO::Graphics
