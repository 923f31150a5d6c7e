/*
 * Checks the bitmap helpers from the bytes they write to the pixels they draw: images are built in
 * memory, passed through the helpers and compared with values worked out by hand. Saved files go
 * through a shared temporary folder and are read back either as raw bytes, with small
 * little-endian readers, or through the loader. Names in that folder are reused from run to run of
 * a loop, so a test deletes its file once the contents are in memory. The tests that use a widget
 * or a printer call App() first, as Qt needs its application object before either. Success is 1
 * and failure 0 or a null image, though a null argument counts as success in two places.
 */
#include "graphics/drawing/BitmapFunctions.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include "core/TempFiles.h"
#include "graphics/tests/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;

namespace {

// In a private folder of this run, removed at its end.
std::string TempPath(const std::string& name)
{
    // Being a function static, the folder is created on the first call and lives until the program
    // exits, so the tests share it.
    static const ZEVO::Core::CTempFolder folder("pelmora-bitmaps");
    return folder.File(name);
}

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before they index into the result.
std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Little-endian, lowest byte first, with no bounds check. The top byte is cast before its shift
// because a byte promotes to int, and 0x80 or more shifted by 24 would not fit a signed one.
std::uint32_t U32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The bytes 0x42 0x4D, "BM", read as 0x4D42.
std::uint16_t U16(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

// The file layout of a saved DIB for each depth: headers, colour table, the 4 padding bytes and
// padded bottom-up rows; the file size field equals the file's length.
TEST(BitmapFunctions, SaveDibWritesTheBmpLayoutForEveryDepth)
{
    // offset is where the pixels start: 14 bytes of file header, 40 of info header, 4 per colour
    // table entry and 4 of padding. rowBytes is the row length rounded up to a multiple of 4.
    struct Case {
        QImage::Format format;
        int bits;
        std::uint32_t offset;
        std::uint32_t rowBytes;
    };
    // With 8 bits the 256 colours take 1024 bytes, so pixels start at 58 + 1024 = 1082; with 1 bit
    // two colours give 58 + 8 = 66. A 1-bit row of 200 pixels needs 25 bytes and is padded to 28.
    const Case cases[] = {
        {QImage::Format_RGB32, 32, 58, 800},
        {QImage::Format_BGR888, 24, 58, 600},
        {QImage::Format_RGB555, 16, 58, 400},
        {QImage::Format_Indexed8, 8, 1082, 200},
        {QImage::Format_Mono, 1, 66, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(0, 99, qRgb(0, 0, 0)); // bottom-left: the first pixel of the file
        const QImage dib = DDBToDIB(image.convertToFormat(c.format));
        const std::string path = TempPath("layout.bmp");
        ASSERT_EQ(SaveDIB(dib, path.c_str()), 1);
        const auto bytes = ReadAll(path);
        std::remove(path.c_str());
        ASSERT_GE(bytes.size(), 58u);
        EXPECT_EQ(U16(bytes, 0), 0x4D42);
        EXPECT_EQ(U32(bytes, 2), bytes.size());
        EXPECT_EQ(U32(bytes, 10), c.offset);
        EXPECT_EQ(U32(bytes, 14), 40u);
        EXPECT_EQ(U32(bytes, 18), 200u);
        // A positive height in a BMP means rows run from the bottom up, which is why pixel (0, 99)
        // comes first in the data.
        EXPECT_EQ(U32(bytes, 22), 100u);
        EXPECT_EQ(U16(bytes, 26), 1);
        EXPECT_EQ(U16(bytes, 28), c.bits);
        EXPECT_EQ(U32(bytes, 30), 0u);
        EXPECT_EQ(U32(bytes, 34), c.rowBytes * 100);
        // The padding sits right before the pixels, after any colour table: bytes 54 to 57 without
        // a table, 1078 to 1081 with 256 colours.
        EXPECT_EQ(U32(bytes, c.offset - 4), 0u);
        EXPECT_EQ(bytes.size(), c.offset + c.rowBytes * 100);
        // Only these depths give a colour channel a whole byte; c.bits / 8 then steps to the next
        // pixel, 3 or 4 bytes on.
        if (c.bits >= 24) {
            EXPECT_EQ(bytes[c.offset], 0);       // bottom-left pixel is black
            EXPECT_EQ(bytes[c.offset + c.bits / 8], 0xFF); // its neighbour white
        }
    }
}

TEST(BitmapFunctions, SavedDibLoadsBackWithItsPixels)
{
    // An odd width makes row padding matter: 7 pixels take 21 bytes at 24 bits, padded to 24, and
    // 7 at 8 bits, padded to 8. Skipping the padding wrongly would shift the later rows.
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 50, 200));
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_BGR888, QImage::Format_Indexed8}) {
        SCOPED_TRACE(format);
        // The converted image is the reference, not the original, because reducing to 256 colours
        // may itself change pixels.
        const QImage source = image.convertToFormat(format);
        const std::string path = TempPath("roundtrip.bmp");
        ASSERT_EQ(SaveBmp(&source, path.c_str()), 1);
        const QImage loaded = LoadDIB(path.c_str());
        std::remove(path.c_str());
        ASSERT_EQ(loaded.size(), image.size());
        // pixel() resolves colour table entries, so images of different formats compare directly;
        // the mask drops the alpha byte.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(loaded.pixel(x, y) & 0xFFFFFF, source.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    }
}

TEST(BitmapFunctions, FailuresAnswerZeroAndLeaveNoFile)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_EQ(SaveDIB(image, nullptr), 0);
    EXPECT_EQ(SaveDIB(QImage(), TempPath("null.bmp").c_str()), 0);
    // A null image has to be refused before the file is created, or an empty one would stay
    // behind.
    EXPECT_FALSE(std::filesystem::exists(TempPath("null.bmp")));
    EXPECT_EQ(SaveDIB(image, "/nonexistent-folder/x.bmp"), 0);
    EXPECT_EQ(SaveBmp(nullptr, TempPath("x.bmp").c_str()), 0);
    EXPECT_EQ(WndToBmp(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(LoadDIB("/nonexistent-folder/x.bmp").isNull());
    const QRect target = image.rect();
    EXPECT_EQ(DrawBmp(nullptr, "/nonexistent-folder/x.bmp", &target), 0);

    const std::string bad = TempPath("truncated.bmp");
    ASSERT_EQ(SaveDIB(image, bad.c_str()), 1);
    // Forty bytes keep the 14-byte file header but only 26 of the info header's 40, so the loader
    // meets a file that opens yet ends inside its headers.
    std::filesystem::resize_file(bad, 40);
    EXPECT_TRUE(LoadDIB(bad.c_str()).isNull());
    std::remove(bad.c_str());
}

TEST(BitmapFunctions, SmoothColorLightensAndDarkens)
{
    struct Case {
        unsigned long colour;
        float factor;
        unsigned long expected;
    };
    // Colours hold red in the low byte. The amount is the factor times the distance of the
    // smallest channel from 255, and it is applied equally to the three channels, then clamped:
    // for 100,150,200 at 0.5 it is 155 * 0.5, cut to 77, giving 177, 227 and 277, held at 255.
    const Case cases[] = {
        {0x00C89664, 0.5f, 0x00FFE3B1},       // RGB 100,150,200 -> 177,227,255
        {0x000000FF, -0.25f, 0x000000C0},     // RGB 255,0,0 -> 192,0,0
        {0xAB8C8CFF, 0.0f, 0xAB8C8CFF},       // factor 0 keeps even the top byte
        {0xAB8C8CFF, 0.6666667f, 0x00D8D8FF}, // thin grid colour; top byte cleared
        {0x00000000, 1.0f, 0x00FFFFFF},
        {0x00FFFFFF, -1.0f, 0x00FFFFFF},      // nothing to darken by: smallest channel is 255
        {0x00102030, -1.0f, 0x00000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmoothColor(c.colour, c.factor), c.expected) << std::hex << c.colour << " " << c.factor;
}

TEST(BitmapFunctions, CopyBitmapMakesAnIndependentCopy)
{
    QImage source(3, 2, QImage::Format_Indexed8);
    source.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    source.fill(1);
    QImage target(50, 50, QImage::Format_RGB32);
    target.fill(Qt::blue);
    EXPECT_EQ(CopyBitmap(&source, &target), 1);
    EXPECT_EQ(target.size(), QSize(3, 2));
    EXPECT_EQ(target.format(), QImage::Format_Indexed8);
    // QImage shares pixel data until one side is written, so this write is what shows whether the
    // target keeps its own value.
    source.setPixel(0, 0, 0);
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0)); // the copy does not follow the source
    EXPECT_NE(target.constBits(), source.constBits());

    // A null source is no failure: it answers 1 and empties the target.
    EXPECT_EQ(CopyBitmap(nullptr, &target), 1);
    EXPECT_TRUE(target.isNull());
}

TEST(BitmapFunctions, WindowToBmpFileSavesTheAreaOrTheWholeWindow)
{
    App();
    QWidget window;
    window.resize(300, 150);
    // Without this the widget would not be certain to paint the palette colour that the pixel
    // checks expect.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    window.setPalette(palette);

    const QRect area(10, 20, 200, 100);
    const std::string path = TempPath("window.bmp");
    ASSERT_EQ(WndToBmpFile(&window, &area, path.c_str()), 1);
    auto bytes = ReadAll(path);
    // 58 bytes before the pixels plus one 4-byte pixel, enough for the colour bytes read below.
    ASSERT_GE(bytes.size(), 62u);
    EXPECT_EQ(U32(bytes, 10), 58u);
    EXPECT_EQ(U32(bytes, 18), 200u);
    EXPECT_EQ(U32(bytes, 22), 100u);
    EXPECT_EQ(bytes.size(), 58u + 800u * 100u);
    EXPECT_EQ(bytes[58], 30);  // blue
    EXPECT_EQ(bytes[59], 200); // green
    EXPECT_EQ(bytes[60], 10);  // red

    QImage whole;
    // A null area stands for the whole window, 300 x 150 here.
    ASSERT_EQ(WndToBmp(&window, nullptr, &whole), 1);
    EXPECT_EQ(whole.size(), QSize(300, 150));
    std::remove(path.c_str());
}

TEST(BitmapFunctions, DrawBmpStretchesTheSourceOntoTheTarget)
{
    QImage bitmap(2, 1, QImage::Format_RGB32);
    bitmap.setPixel(0, 0, qRgb(255, 0, 0));
    bitmap.setPixel(1, 0, qRgb(0, 0, 255));
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // pixels are read.
        QPainter painter(&canvas);
        // Two pixels stretched over 4 x 4 give a red left half, columns 0 and 1, and a blue right
        // half, columns 2 and 3.
        const QRect target(0, 0, 4, 4);
        EXPECT_EQ(DrawBmp(&painter, &bitmap, &target), 1);
        // The four-argument form takes the source part before the target: only the blue pixel is
        // drawn, into the lower right quarter, and (5, 1) stays white.
        const QRect right(1, 0, 1, 1), below(4, 4, 4, 4);
        EXPECT_EQ(DrawBmp(&painter, &bitmap, &right, &below), 1);
    }
    EXPECT_EQ(canvas.pixel(0, 3), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(3, 0), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(5, 1), qRgb(255, 255, 255));

    const std::string path = TempPath("draw.bmp");
    ASSERT_EQ(SaveBmp(&bitmap, path.c_str()), 1);
    // Left unfilled because the target rectangle covers the whole image.
    QImage fromFile(4, 2, QImage::Format_RGB32);
    {
        QPainter painter(&fromFile);
        const QRect target(0, 0, 4, 2);
        EXPECT_EQ(DrawBmp(&painter, path.c_str(), &target), 1);
    }
    std::remove(path.c_str());
    EXPECT_EQ(fromFile.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(fromFile.pixel(2, 0), qRgb(0, 0, 255));
}

TEST(BitmapFunctions, FitCentredKeepsThePicturesProportionsInTheMiddleOfTheBox)
{
    struct Case
    {
        QSize picture;
        QRect box;
        QRect fitted;
    };
    // The tighter side fills the box, the other is scaled and rounded, and half the space left
    // over, rounded down, goes before it. For 3 x 2 in 100 x 100 the height is 66.67, so 67, and
    // the top is 33 / 2 = 16.
    const Case cases[] = {
        // Wider than the box: as wide as the box, centred from top to bottom.
        {{200, 100}, {10, 20, 400, 400}, {10, 120, 400, 200}},
        // Taller: as high as the box, centred from side to side.
        {{100, 200}, {0, 0, 400, 300}, {125, 0, 150, 300}},
        // The box's own proportions fill it.
        {{640, 480}, {5, 5, 320, 240}, {5, 5, 320, 240}},
        // A side that is no whole number of pixels is rounded to the nearest.
        {{3, 2}, {0, 0, 100, 100}, {0, 16, 100, 67}},
        {{2, 3}, {0, 0, 100, 100}, {16, 0, 67, 100}},
        // A screen shot on a landscape A4 page at 1200 dpi.
        {{1900, 1000}, {472, 472, 13087, 8976}, {472, 1516, 13087, 6888}},
        // Smaller than the box: enlarged to it.
        {{10, 10}, {0, 0, 50, 30}, {10, 0, 30, 30}},
        // Nothing to fit, or nowhere to fit it.
        {{0, 100}, {0, 0, 100, 100}, {}},
        {{100, 100}, {0, 0, 0, 100}, {}},
    };
    for (const Case& test : cases) {
        const QRect fitted = FitCentred(test.picture, test.box);
        EXPECT_EQ(fitted, test.fitted) << test.picture.width() << "x" << test.picture.height();
        // An empty result has no place or scale to check, and contains() is false for a null
        // rectangle.
        if (fitted.isEmpty())
            continue;
        EXPECT_TRUE(test.box.contains(fitted));
        // One scale for both directions, within the rounding of one pixel.
        EXPECT_NEAR(static_cast<double>(fitted.width()) * test.picture.height(),
                    static_cast<double>(fitted.height()) * test.picture.width(),
                    std::max(test.picture.width(), test.picture.height()));
    }
}

TEST(BitmapFunctions, CreateDibGives24BitsAndRefusesEmptySizes)
{
    const QImage dib = CreateDIB(5, 3);
    EXPECT_EQ(dib.size(), QSize(5, 3));
    EXPECT_EQ(dib.depth(), 24);
    // Zero and negative sides both give a null image.
    EXPECT_TRUE(CreateDIB(0, 3).isNull());
    EXPECT_TRUE(CreateDIB(5, -1).isNull());
}

TEST(BitmapFunctions, SetOrientationLandscapeTurnsThePrinter)
{
    App();
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets the page layout be tested without a physical printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    SetOrientationLandscape(&printer);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(SetPrinterOrientation(&printer, 1), 1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    // A null printer still answers 1, unlike the null window or painter above, which answer 0.
    EXPECT_EQ(SetPrinterOrientation(nullptr, 2), 1);
}
