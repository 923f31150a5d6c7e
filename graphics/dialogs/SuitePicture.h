#pragma once

#include <QPixmap>

namespace ZEVO::Graphics {

// The suite's picture in the About box and the notice dialog: 168 x 225 pixels, a strip of ECG
// paper with a trace.
QPixmap SuitePicture();

} // namespace ZEVO::Graphics
