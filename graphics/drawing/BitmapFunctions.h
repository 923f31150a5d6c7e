#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QPrinter;
class QWidget;

// Copying, drawing, saving and loading bitmaps, lightening or darkening a colour and turning a
// printer to landscape. A bitmap is a QImage; a device-independent bitmap (DIB) is a QImage in
// one of the formats a BMP file stores as it is (1, 8, 16, 24 or 32 bits per pixel). Rectangles
// are device pixels, the target of a drawing is the painter's device.
namespace ZEVO::Graphics {

// 0 when bitmap is null, else the result of SaveDIB of its DIB.
int SaveBmp(const QImage* bitmap, const char* path);

// Copies area (the window's client area when null) of the window into bitmap, replacing what
// bitmap held. 0 when bitmap is null, else 1.
int WndToBmp(QWidget* window, const QRect* area, QImage* bitmap);

// WndToBmp into a temporary bitmap, written to path as a BMP file: 0 when WndToBmp fails, else
// the result of SaveDIB.
int WndToBmpFile(QWidget* window, const QRect* area, const char* path);

// Stretches the source rectangle of the bitmap (the whole bitmap in the second form) onto the
// target rectangle. 1 always.
int DrawBmp(QPainter* dc, const QImage* bitmap, const QRect* source, const QRect* target);
int DrawBmp(QPainter* dc, const QImage* bitmap, const QRect* target);
// Loads the BMP file and stretches it onto target: the result of DrawDIB.
int DrawBmp(QPainter* dc, const char* path, const QRect* target);

// The largest rectangle of the picture's proportions inside box, centred in it: a picture
// printed into it keeps its squares square. Empty for an empty picture or box.
QRect FitCentred(QSize picture, const QRect& box);

// Makes target an independent copy of source (same size and pixel format), replacing what target
// held; a null source leaves target empty. 1 always.
int CopyBitmap(const QImage* source, QImage* target);

// A 24-bit DIB of the size; its pixels are not cleared. A null image on failure.
QImage CreateDIB(int width, int height);
// The BMP file at path, a null image when it cannot be read.
QImage LoadDIB(const char* path);
// Stretches the whole DIB onto target: 0 when the DIB is null, else 1.
int DrawDIB(QPainter* dc, const QImage& dib, QRect target);
// The DIB of a bitmap: the same pixels at the same bits per pixel (16-bit pixels as 5-5-5,
// other depths as 32 bits), with the colour table of an indexed bitmap.
QImage DDBToDIB(const QImage& bitmap);
// Writes the DIB as a BMP file: 14 bytes of file header, the 40-byte info header, the colour
// table (2^bits entries up to 8 bits per pixel), 4 zero bytes, then the rows bottom-up, each
// padded to 4 bytes. 1 written, 0 failed (null path or image, file not writable).
int SaveDIB(const QImage& dib, const char* path);

// Moves the three channels of a colour (0x00BBGGRR) together towards white (factor > 0) or black
// (factor < 0) by factor x (255 - the smallest channel), each kept within 0 to 255. Factor 0
// returns the colour unchanged, top byte included; otherwise the top byte is 0.
unsigned long SmoothColor(unsigned long colour, float factor);

// Orientation 1 portrait, 2 landscape; a null printer is left alone. 1 always.
int SetPrinterOrientation(QPrinter* printer, short orientation);
void SetOrientationLandscape(QPrinter* printer);

} // namespace ZEVO::Graphics
