/*
 * Moves pixels between widgets, painters, images and BMP files. Saving goes through DDBToDIB,
 * which brings an image to one of five formats, and then SaveDIB, which builds the header itself
 * and writes the rows; loading leaves the parsing to Qt. An int result of 0 means failure, but 1
 * can also mean that there was nothing to draw or copy. No state is kept between calls.
 */
#include "graphics/drawing/BitmapFunctions.h"

#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace ZEVO::Graphics {

namespace {

// BMP fields are little-endian, so the low byte goes first whatever the machine's byte order:
// 0x4D42 is stored as 42 4D, the letters BM. The vector must already reach past at + 1.
void PutU16(std::vector<char>& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::vector<char>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Bits per pixel of a DIB as DDBToDIB makes it.
int DibBits(const QImage& dib)
{
    switch (dib.format()) {
    case QImage::Format_Mono:
        return 1;
    case QImage::Format_Indexed8:
        return 8;
    case QImage::Format_RGB555:
        return 16;
    case QImage::Format_BGR888:
        return 24;
    // Covers ARGB32 from DDBToDIB and also formats it never makes, which SaveDIB therefore
    // converts before writing.
    default:
        return 32;
    }
}

} // namespace

int SaveBmp(const QImage* bitmap, const char* path)
{
    if (!bitmap)
        return 0;
    return SaveDIB(DDBToDIB(*bitmap), path);
}

int WndToBmp(QWidget* window, const QRect* area, QImage* bitmap)
{
    if (!bitmap)
        return 0;
    *bitmap = QImage();
    // The bitmap is already empty here, so WndToBmpFile goes on to SaveDIB and gets its 0 there.
    if (!window)
        return 1;
    const QRect region = area ? *area : window->rect();
    *bitmap = window->grab(region).toImage();
    return 1;
}

int WndToBmpFile(QWidget* window, const QRect* area, const char* path)
{
    QImage bitmap;
    if (!WndToBmp(window, area, &bitmap))
        return 0;
    return SaveDIB(DDBToDIB(bitmap), path);
}

int DrawBmp(QPainter* dc, const QImage* bitmap, const QRect* source, const QRect* target)
{
    if (dc && bitmap && source && target && !bitmap->isNull())
        dc->drawImage(*target, *bitmap, *source);
    return 1;
}

int DrawBmp(QPainter* dc, const QImage* bitmap, const QRect* target)
{
    if (!bitmap)
        return 1;
    const QRect whole(0, 0, bitmap->width(), bitmap->height());
    return DrawBmp(dc, bitmap, &whole, target);
}

int DrawBmp(QPainter* dc, const char* path, const QRect* target)
{
    if (!target)
        return 0;
    return DrawDIB(dc, LoadDIB(path), *target);
}

QRect FitCentred(QSize picture, const QRect& box)
{
    if (picture.isEmpty() || box.isEmpty())
        return QRect();
    const std::int64_t boxWidth = box.width(), boxHeight = box.height();
    const std::int64_t width = picture.width(), height = picture.height();
    // The side that fills the box is the one of the smaller scale; the other is rounded to the
    // nearest pixel and never exceeds the box.
    std::int64_t fittedWidth = boxWidth, fittedHeight = boxHeight;
    // The two scales are compared by cross-multiplying, in 64 bits so that the products fit. A 168
    // x 225 picture in a 400 x 300 box: 400 * 225 = 90000 exceeds 300 * 168 = 50400, so the height
    // fills the box, the width becomes 224 and the left margin (400 - 224) / 2 = 88.
    if (boxWidth * height <= boxHeight * width)
        fittedHeight = std::min(boxHeight, (2 * boxWidth * height + width) / (2 * width));
    else
        fittedWidth = std::min(boxWidth, (2 * boxHeight * width + height) / (2 * height));
    return QRect(box.left() + static_cast<int>((boxWidth - fittedWidth) / 2),
                 box.top() + static_cast<int>((boxHeight - fittedHeight) / 2), static_cast<int>(fittedWidth),
                 static_cast<int>(fittedHeight));
}

int CopyBitmap(const QImage* source, QImage* target)
{
    if (!target)
        return 1;
    // copy() detaches: the target never shares pixels with the source.
    *target = source ? source->copy() : QImage();
    return 1;
}

QImage CreateDIB(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    return QImage(width, height, QImage::Format_BGR888);
}

QImage LoadDIB(const char* path)
{
    if (!path)
        return QImage();
    QImageReader reader(QString::fromUtf8(path), "bmp");
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

int DrawDIB(QPainter* dc, const QImage& dib, QRect target)
{
    if (dib.isNull())
        return 0;
    if (dc)
        dc->drawImage(target, dib, dib.rect());
    return 1;
}

QImage DDBToDIB(const QImage& bitmap)
{
    if (bitmap.isNull())
        return QImage();
    // Each format chosen here must match DibBits, which tells SaveDIB the bits per pixel; a change
    // belongs in both.
    switch (bitmap.depth()) {
    case 1:
        return bitmap.convertToFormat(QImage::Format_Mono);
    case 8:
        return bitmap.convertToFormat(QImage::Format_Indexed8);
    case 16:
        return bitmap.convertToFormat(QImage::Format_RGB555);
    case 24:
        return bitmap.convertToFormat(QImage::Format_BGR888);
    default:
        // Stored as blue, green, red and the alpha byte, which BMP readers ignore.
        return bitmap.convertToFormat(QImage::Format_ARGB32);
    }
}

int SaveDIB(const QImage& dib, const char* path)
{
    if (!path || dib.isNull())
        return 0;
    const int bits = DibBits(dib);
    const QImage image = bits == 32 ? dib.convertToFormat(QImage::Format_ARGB32) : dib;
    const std::uint32_t width = static_cast<std::uint32_t>(image.width());
    const std::uint32_t height = static_cast<std::uint32_t>(image.height());
    const std::uint32_t colours = bits <= 8 ? (1u << bits) : 0u;
    // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t imageSize = rowBytes * height;
    const std::uint32_t headerBytes = 14 + 40 + 4 * colours + 4;
    // The file stores its size in a 32-bit field. A larger image is refused before the file is
    // opened, so an existing file keeps its contents.
    if (imageSize + headerBytes > 0xFFFFFFFFull)
        return 0;

    std::vector<char> header(headerBytes, 0);
    PutU16(header, 0, 0x4D42);
    PutU32(header, 2, static_cast<std::uint32_t>(headerBytes + imageSize));
    PutU32(header, 10, headerBytes);
    PutU32(header, 14, 40);
    PutU32(header, 18, width);
    // A positive height tells readers that the rows run bottom-up, matching the loop that writes
    // them.
    PutU32(header, 22, height);
    PutU16(header, 26, 1);
    PutU16(header, 28, static_cast<std::uint16_t>(bits));
    PutU32(header, 30, 0); // BI_RGB
    PutU32(header, 34, static_cast<std::uint32_t>(imageSize));
    const QList<QRgb> table = image.colorTable();
    // The header reserves 2^bits entries; a shorter table leaves the rest at zero, which is black.
    for (std::uint32_t i = 0; i < colours && i < static_cast<std::uint32_t>(table.size()); ++i) {
        const QRgb rgb = table[static_cast<int>(i)];
        header[54 + 4 * i] = static_cast<char>(qBlue(rgb));
        header[54 + 4 * i + 1] = static_cast<char>(qGreen(rgb));
        header[54 + 4 * i + 2] = static_cast<char>(qRed(rgb));
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return 0;
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> row(rowBytes, 0);
    // Just the bytes that hold pixels are copied (15 of the 16 for 5 pixels of 24 bits), so the
    // padding stays zero whatever the scan line holds there.
    const std::size_t used = (static_cast<std::size_t>(width) * bits + 7) / 8;
    for (int y = static_cast<int>(height) - 1; y >= 0; --y) {
        std::memcpy(row.data(), image.constScanLine(y), used);
        file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    file.close();
    // The stream remembers a failed write or close, so one test covers them all; a failure may
    // leave a partial file at path.
    return file ? 1 : 0;
}

unsigned long SmoothColor(unsigned long colour, float factor)
{
    if (factor == 0.0f)
        return colour;
    const int red = static_cast<int>(colour & 0xFF);
    const int green = static_cast<int>((colour >> 8) & 0xFF);
    const int blue = static_cast<int>((colour >> 16) & 0xFF);
    const int smallest = std::min({red, green, blue});
    // Red 100, green 50, blue 200 with factor 0.5: k is 0.5 * (255 - 50) = 102.5, truncated to
    // 102, giving 202, 152 and 255, the blue clamped from 302. With factor -0.5 they become 0, 0
    // and 98.
    const int k = static_cast<int>(factor * static_cast<float>(255 - smallest));
    const auto shift = [k](int channel) { return static_cast<unsigned long>(std::clamp(channel + k, 0, 255)); };
    return shift(red) | shift(green) << 8 | shift(blue) << 16;
}

int SetPrinterOrientation(QPrinter* printer, short orientation)
{
    // Every value other than 2 gives portrait.
    if (printer)
        printer->setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return 1;
}

void SetOrientationLandscape(QPrinter* printer)
{
    SetPrinterOrientation(printer, 2);
}

} // namespace ZEVO::Graphics
