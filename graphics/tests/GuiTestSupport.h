#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>

// What the graphics tests share: one application object for the whole test program (offscreen),
// white canvases and the screenshot folder.
namespace ZEVO::Graphics::Testing {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "pelmora_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

inline QImage White(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Saves under the build's screenshots folder, named after what the picture shows.
inline void SaveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(SCREENSHOT_DIR);
    image.save(QString(SCREENSHOT_DIR) + "/" + name);
}

} // namespace ZEVO::Graphics::Testing
