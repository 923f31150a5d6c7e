#pragma once

#include <QCursor>
#include <QImage>

// The pictures of the ECG view's toolbar buttons and of its pan cursors, drawn by the library
// itself: a light button face in four states with the command's symbol, and a mask that rounds
// the corners.
namespace ZEVO::Graphics {

struct ToolbarSkin {
    QImage normal;
    QImage pressed;
    QImage hover;
    QImage disabled; // null: the normal face drawn greyed
    QImage mask;     // white pixels are cut away
};

// The skin of the toolbar button with that command id (320 to 329, 316 and the print command
// 57607); the layout buttons 321 to 323 get a plain face for their captions. width x height pixels.
ToolbarSkin MakeToolbarSkin(int commandId, int width, int height);

// The pan mode's cursors: an open hand over a column, a closed hand while dragging.
QCursor PanCursor(bool closed);

} // namespace ZEVO::Graphics
