#pragma once

#include "ecgmodel/CLeadID.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>

#include <string>
#include <vector>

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

// The labels of the leads, in order.
inline std::vector<std::string> Labels(const std::vector<ZEVO::CLeadID>& leads)
{
    std::vector<std::string> labels;
    for (const ZEVO::CLeadID& lead : leads)
        labels.push_back(lead.m_label);
    return labels;
}

} // namespace ZEVO::Graphics::Testing
