#pragma once

#include "graphics/tests/DialogTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>

// What the drawing tests share: the application object of all graphics tests, white canvases and
// pictures saved into the screenshot folder.
namespace ZEVO::Graphics::Testing {

inline void App()
{
    EnsureApplication();
}

inline QImage White(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Saves under the build's screenshots folder, named after what the picture shows.
inline void SaveImage(const QImage& image, const QString& name)
{
    QDir().mkpath(SCREENSHOT_DIR);
    image.save(QString(SCREENSHOT_DIR) + "/" + name);
}

} // namespace ZEVO::Graphics::Testing
