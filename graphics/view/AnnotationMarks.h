#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace ZEVO::Graphics {

// The marks of one lead's annotations as a paint puts them down: lines in one-pixel pens of the
// annotations' caliper colours, labels, and translucent shading of highlights and regions. They
// are handed over from the last drawn to the first, and a mark that the later ones provably
// overdraw is left out, so that a day on one screen (a hundred marks and more on each pixel
// column) costs about what its columns cost; what is drawn is the picture of drawing every mark
// in order, pixel for pixel.
//
// Left out is only:
// - a line drawn again later with the same ends: the later one puts down the same pixels, opaque
//   (it holds for any transform of the painter);
// - a mark all of whose pixels later opaque lines put down again, when the painter's pixels are
//   the device's pixels (a whole-pixel shift): then a line from (x, a) to (x, b) puts down column x
//   from a to b (Qt's raster engine does, which is looked at once; otherwise from a + 1 to b - 1 at
//   least and nothing outside rows a - 1 to b + 1 is all that is relied on), a shaded rectangle
//   exactly its pixels, and a label nothing outside its characters' bounding box and 2 pixels
//   around it.
// Shading and labels blend with what lies beneath (a label's edges are smoothed), so that they
// are never left out for being drawn again, and what they put down never hides another mark. On a
// painter that blends lines too (smoothing, another composition, opacity, a device that is no
// raster image), every mark is drawn.
class AnnotationMarks
{
public:
    // dc: the painter the marks are drawn with, as it will be set then. Only columns fromX to toX
    // are searched for what later marks cover: a mark reaching beyond them is drawn.
    AnnotationMarks(const QPainter& dc, int fromX, int toX);

    // Each adds the mark drawn before those added so far. colour: 0x00BBGGRR.
    void Line(QPoint from, QPoint to, std::uint32_t colour);
    // A label with its baseline starting at at, in the painter's font, in colour.
    void Label(QPoint at, const QString& text, std::uint32_t colour);
    void Shade(const QRect& rectangle, std::uint32_t colour);
    void Shade(const QPolygon& polygon, std::uint32_t colour);

    // Draws the marks kept, first to last.
    void Draw(QPainter* dc) const;

    // How many lines are kept for drawing.
    std::size_t Lines() const { return m_lines; }

private:
    enum class Kind : std::uint8_t { Line, Label, ShadeRect, ShadePolygon };
    struct Mark {
        Kind kind;
        std::uint32_t colour;
        QPoint from, to;  // a line's ends; a label's start
        std::size_t item; // a label's text in m_texts, a polygon in m_polygons
        QRect rectangle;  // a shaded rectangle
    };
    // The rows of one column that later opaque lines are known to put down, and the last line
    // kept there (a vertical one).
    struct Column {
        int coveredTop = 1;
        int coveredBottom = 0; // empty while below top
        bool hasLine = false;
        int lineFrom = 0, lineTo = 0; // its ends' rows, in drawing order
    };
    struct LineEnds {
        QPoint from, to;
        bool operator==(const LineEnds&) const = default;
    };
    struct LineHash {
        std::size_t operator()(const LineEnds& line) const;
    };

    Column* ColumnAt(int x);
    // The smallest rectangle that holds every pixel a label of text inks with its baseline
    // starting at (0, 0), in the painter's font and hints; none for a text that inks nothing or
    // whose ink cannot be told (such a label is drawn).
    std::optional<QRect> InkOf(const QString& text) const;
    // Whether later lines are known to put down every pixel of rectangle (inclusive rows and columns).
    bool Covered(const QRect& rectangle);
    void Cover(int x, int top, int bottom);

    bool m_exact = false;   // lines are opaque and drawn alike each time
    bool m_aligned = false; // and logical pixels are the device's
    int m_lineMargin = 1;   // rows a vertical line may put down beyond its ends, or fail to
    std::optional<QFontMetrics> m_metrics; // of the painter's font, where labels may be covered
    QFont m_font;                          // the painter's, with its hints and its device's resolution
    QPainter::RenderHints m_hints;
    int m_dotsPerMeterX = 0, m_dotsPerMeterY = 0;
    int m_fromX = 0;
    std::size_t m_columnCount = 0; // fromX to toX, where marks may be left out
    std::vector<Column> m_columns; // those columns, once a mark asks for one
    std::unordered_set<LineEnds, LineHash> m_keptLines;
    std::vector<Mark> m_kept; // last drawn first
    std::vector<QString> m_texts;
    std::vector<QPolygon> m_polygons;
    std::size_t m_lines = 0;
};

} // namespace ZEVO::Graphics
